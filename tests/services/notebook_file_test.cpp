/*
 * Checks how notebooks are built cell by cell, turned into JSON text and written to disk. Most
 * cases fill a generator, hand its notebook to the marshalling or saving code, and compare the
 * resulting bytes with text spelled out here. Ids and the generation time differ between runs, so
 * they are read back from the notebook, checked for shape and put into the expected text. The save
 * tests work in temporary folders and look at what is left behind as well as at the returned
 * status. The disk-full case runs in a child process, because the limit it sets could not be
 * undone for the tests after it.
 */
#include "notebook/generator.h"
#include "notebook/notebook_json.h"
#include "notebook_file.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace velnarod;
using notebook::Generator;
using notebook::NewGenerator;
using test::readWholeFile;
using test::TempDir;
using Pieces = std::vector<std::string>;

namespace {

// Ends with the line feed after the metadata's closing brace, so a test appends the "cells" member
// directly. Comparisons are byte for byte: a change of indentation, member order or version text
// in the writer has to be matched here.
const std::string documentHead = R"({
  "nbformat": 4,
  "nbformat_minor": 5,
  "metadata": {
    "kernelspec": {
      "display_name": "Python 3",
      "language": "python",
      "name": "python3"
    },
    "language_info": {
      "codemirror_mode": {
        "name": "ipython",
        "version": 3
      },
      "file_extension": ".py",
      "mimetype": "text/x-python",
      "name": "python",
      "nbconvert_exporter": "python",
      "pygments_lexer": "ipython3",
      "version": "3.10.0"
    }
  },
)";

// The cells of the small notebook below; @ID0@.. and @TIME@ stand for the
// random ids and the moment of generation.
const std::string smallNotebookCells = R"(  "cells": [
    {
      "cell_type": "markdown",
      "id": "@ID0@",
      "metadata": {},
      "source": [
        "# Iris \u003canalysis\u003e \u0026 more\n",
        "\n",
        "分析鸢尾花\tdata\n",
        "\n",
        "**Generated at**: @TIME@"
      ]
    },
    {
      "cell_type": "code",
      "id": "@ID1@",
      "metadata": {},
      "source": [
        "import pandas as pd\n",
        "x = \"\u003c\u003e\u0026\"\n",
        ""
      ],
      "execution_count": null,
      "outputs": []
    },
    {
      "cell_type": "markdown",
      "id": "@ID2@",
      "metadata": {},
      "source": [
        "## 结果\n",
        "bad \ufffd byte"
      ]
    }
  ]
})";

// Replaces the first occurrence alone. A missing marker records a failure and returns the text
// unchanged, so the caller still goes on to its full comparison.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::unique_ptr<Generator> smallNotebook() {
    auto generator = NewGenerator();
    generator->AddTitleCell("Iris <analysis> & more", "分析鸢尾花\tdata");
    generator->AddCellsFromAIResponse({{{"code", {"import pandas as pd\n", "x = \"<>&\"\n", ""}},
                                        {"markdown", {"## 结果\n", "bad \xff byte"}}}});
    return generator;
}

bool isCellId(const std::string& id) {
    return id.size() == 8 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "**Generated at**: 2024-03-05 14:07:09", without a line feed.
bool isGeneratedAtLine(const std::string& line) {
    const std::string prefix = "**Generated at**: ";
    // Each "d" stands for one digit; other characters must match as they are. Only the shape is
    // checked, so a month of 99 would pass.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    // The length is compared first, 18 for the prefix plus 19 for the shape, which keeps every
    // index in the loop below inside the line.
    if (line.size() != prefix.size() + shape.size() || !line.starts_with(prefix)) {
        return false;
    }
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = line[prefix.size() + i];
        if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) {
            return false;
        }
    }
    return true;
}

// Sets the id by hand, unlike the generator, so that a test can compare whole cells as fixed text.
// Fields not given here keep their defaults.
notebook::Cell cellOf(std::string type, std::string id, Pieces source) {
    notebook::Cell cell;
    cell.CellType = std::move(type);
    cell.Id = std::move(id);
    cell.Source = std::move(source);
    return cell;
}

// Reads the file back even when the save failed, since EXPECT does not stop; the caller then also
// sees a mismatch in the bytes.
std::string saved(const Generator& generator, const std::string& path) {
    const Status status = services::saveNotebook(generator.GetNotebook(), path);
    EXPECT_TRUE(status) << status.error().text();
    return readWholeFile(path);
}

}  // namespace

TEST(NotebookFileTest, SmallNotebookHasTheExactBytes) {
    TempDir tmp;
    const auto generator = smallNotebook();
    const auto& cells = generator->GetNotebook().Cells;
    ASSERT_EQ(cells.size(), 3u);
    // Has to be fatal: the substr(18) below cuts off the 18 characters of "**Generated at**: " and
    // would throw on a shorter line.
    ASSERT_TRUE(isGeneratedAtLine(cells[0].Source.back())) << cells[0].Source.back();
    std::string expected = documentHead + smallNotebookCells;
    expected = replaced(expected, "@TIME@", cells[0].Source.back().substr(18));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_TRUE(isCellId(cells[i].Id)) << cells[i].Id;
        // The id is judged by its shape first, because copying it into the expected text would
        // make any id match itself.
        expected = replaced(expected, "@ID" + std::to_string(i) + "@", cells[i].Id);
    }
    EXPECT_EQ(saved(*generator, tmp.file("small.ipynb")), expected);
}

TEST(NotebookFileTest, FreshNotebookHasMetadataAndAnEmptyCellList) {
    TempDir tmp;
    EXPECT_EQ(saved(*NewGenerator(), tmp.file("empty.ipynb")), documentHead + "  \"cells\": []\n}");
}

// The members written depend on the kind: the raw cell has no "execution_count" or "outputs", and
// the stream output has "name" and "text", even when empty, in place of "data" and "metadata". An
// execution count that is not set is written as null.
TEST(NotebookFileTest, CellsCarryTheirOwnFields) {
    notebook::Notebook doc = notebook::createEmptyNotebook();
    notebook::Cell code = cellOf("code", "0a1b2c3d", {"1"});
    code.ExecutionCount = 7;
    code.Outputs.resize(2);
    code.Outputs[0].OutputType = "execute_result";
    code.Outputs[0].Data = {{"text/plain", nlohmann::json("1")}};
    code.Outputs[1].OutputType = "stream";
    doc.Cells = {code, cellOf("raw", "ffffffff", {})};
    const auto bytes = notebook::marshalNotebook(doc);
    ASSERT_TRUE(bytes);
    // ordered_json keeps the members in file order, so the dumps below check the order too; plain
    // json would sort them by name.
    const auto parsed = nlohmann::ordered_json::parse(*bytes);
    EXPECT_EQ(parsed["cells"][0].dump(),
              R"({"cell_type":"code","id":"0a1b2c3d","metadata":{},"source":["1"],)"
              R"("execution_count":7,"outputs":[{"output_type":"execute_result",)"
              R"("execution_count":null,"data":{"text/plain":"1"},"metadata":{}},)"
              R"({"output_type":"stream","name":"","text":""}]})");
    EXPECT_EQ(parsed["cells"][1].dump(),
              R"({"cell_type":"raw","id":"ffffffff","metadata":{},"source":[]})");
}

TEST(NotebookFileTest, NumbersJsonCannotSpellAreRefused) {
    notebook::Notebook doc = notebook::createEmptyNotebook();
    for (const double bad : {NAN, INFINITY, -INFINITY}) {
        notebook::Cell cell = cellOf("code", "00000000", {});
        nlohmann::json data = nlohmann::json::object();
        // The bad number sits in an array inside an object, so a check of the top-level value
        // alone would miss it. The JSON library itself would write null for it without an error.
        data["x"] = nlohmann::json::array({1, bad});
        cell.Outputs.resize(1);
        cell.Outputs[0].OutputType = "display_data";
        cell.Outputs[0].Data = {{"application/json", data}};
        doc.Cells = {cell};
        const auto bytes = notebook::marshalNotebook(doc);
        ASSERT_FALSE(bytes) << *bytes;
        EXPECT_TRUE(bytes.error().text().starts_with("unsupported value: "))
            << bytes.error().text();
    }
}

TEST(NotebookBuildTest, TitleCellPieces) {
    struct Case {
        std::string description;
        Pieces head;  // the pieces before the generated-at line
    };
    // An empty description adds no pieces, while one of two spaces counts as text. "two\nlines"
    // gives one piece for each line, then the blank line, so that cell has six pieces with the
    // time line.
    const std::vector<Case> cases = {
        {"", {"# Project\n", "\n"}},
        {"Predict prices", {"# Project\n", "\n", "Predict prices\n", "\n"}},
        {"  ", {"# Project\n", "\n", "  \n", "\n"}},
        {"two\nlines", {"# Project\n", "\n", "two\n", "lines\n", "\n"}},
    };
    for (const Case& c : cases) {
        auto generator = NewGenerator();
        generator->AddTitleCell("Project", c.description);
        ASSERT_EQ(generator->GetNotebook().Cells.size(), 1u);
        const auto& cell = generator->GetNotebook().Cells[0];
        EXPECT_EQ(cell.CellType, "markdown");
        // A copy, because the time line is taken off before the comparison and the generator's
        // cell is const here.
        Pieces source = cell.Source;
        ASSERT_EQ(source.size(), c.head.size() + 1) << c.description;
        EXPECT_TRUE(isGeneratedAtLine(source.back())) << source.back();
        source.pop_back();
        EXPECT_EQ(source, c.head) << c.description;
    }
}

// Cell types are matched exactly, including case, so two of the six entries remain. Their pieces
// are not split or trimmed: "a\nb" stays one piece and the empty piece after it is kept. A
// markdown entry without pieces still makes a cell.
TEST(NotebookBuildTest, ReplyCellsOfOtherTypesAreSkippedAndSourcesKept) {
    auto generator = NewGenerator();
    generator->AddCellsFromAIResponse({{{"raw", {"r"}},
                                        {"code", {"a\nb", ""}},
                                        {"Code", {"x"}},
                                        {"", {"y"}},
                                        {"markdown", {}},
                                        {"MARKDOWN", {"z"}}}});
    const auto& cells = generator->GetNotebook().Cells;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].CellType, "code");
    EXPECT_EQ(cells[0].Source, (Pieces{"a\nb", ""}));
    EXPECT_FALSE(cells[0].ExecutionCount);
    EXPECT_TRUE(cells[0].Outputs.empty());
    EXPECT_EQ(cells[1].CellType, "markdown");
    EXPECT_TRUE(cells[1].Source.empty());
}

TEST(NotebookBuildTest, CellIdsAreUniqueLowerCaseHex) {
    auto generator = NewGenerator();
    for (int i = 0; i < 500; ++i) {
        generator->AddCodeCell("x = " + std::to_string(i));
    }
    auto other = NewGenerator();
    other->AddMarkdownCell("text");
    std::set<std::string> ids;
    for (const auto& cell : generator->GetNotebook().Cells) {
        EXPECT_TRUE(isCellId(cell.Id)) << cell.Id;
        ids.insert(cell.Id);
    }
    // The set merges equal ids, so any repeat would make it smaller than 500. The second generator
    // guards against a fixed sequence: if both handed out the same ids, its first one would
    // already be in the set.
    EXPECT_EQ(ids.size(), 500u);
    EXPECT_FALSE(ids.contains(other->GetNotebook().Cells[0].Id));
}

// Text given as one string is split into lines and loses its final line feed, unlike the
// ready-made pieces of an AI reply, which are kept as they come.
TEST(NotebookBuildTest, BuilderCells) {
    auto generator = NewGenerator();
    generator->AddCodeCell("print(1)\n");
    generator->AddMarkdownCell("# A\n\nB");
    const auto& cells = generator->GetNotebook().Cells;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].CellType, "code");
    EXPECT_EQ(cells[0].Source, (Pieces{"print(1)"}));
    EXPECT_EQ(cells[1].Source, (Pieces{"# A\n", "\n", "B"}));
    EXPECT_EQ(generator->GetNotebook().Metadata.KernelSpec.Name, "python3");
}

TEST(NotebookBuildTest, NormalizeSourceDropsOnlyTheFinalLineFeed) {
    // Each piece keeps its own line feed except the last. Empty text gives no pieces, but a lone
    // line feed gives one empty piece. In "a\r\nb\r\n" only the last \n goes, so "b\r" keeps its
    // carriage return.
    const std::vector<std::pair<std::string, Pieces>> cases = {
        {"a\nb\n", {"a\n", "b"}},
        {"a\n\nb", {"a\n", "\n", "b"}},
        {"a\nb", {"a\n", "b"}},
        {"", {}},
        {"\n", {""}},
        {"\n\n", {"\n", ""}},
        {"a\r\nb\r\n", {"a\r\n", "b\r"}},
        {"no line feed", {"no line feed"}},
    };
    for (const auto& [text, pieces] : cases) {
        EXPECT_EQ(notebook::linesDroppingFinalLineFeed(text), pieces) << '"' << text << '"';
    }
    // Here the line feeds themselves are removed, and the one at the end does not start another,
    // empty line.
    EXPECT_EQ(notebook::splitLines("a\n\nb\n"), (Pieces{"a", "", "b"}));
}

// The second notebook is the shorter one, so bytes left over from the first would show. Counting
// the folder's entries catches a helper file that was not cleared away.
TEST(NotebookSaveTest, SecondSaveReplacesTheFirstAndLeavesNothingElse) {
    TempDir tmp;
    const std::string path = tmp.file("out.ipynb");
    const std::string first = saved(*smallNotebook(), path);
    const std::string second = saved(*NewGenerator(), path);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, documentHead + "  \"cells\": []\n}");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(platform::toPath(tmp.path()))) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode must be exactly 0644; a file created for its owner alone, as 0600, and then moved
    // into place would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
#endif
}

TEST(NotebookSaveTest, UnwritablePlacesFailWithTheWriteError) {
    TempDir tmp;
    // Two different obstacles: a parent folder that does not exist, and a path that is itself a
    // folder. The checks after the loop make sure that the save neither created the first nor
    // replaced the second.
    for (const std::string& path : {tmp.file("missing/out.ipynb"), tmp.path()}) {
        const Status status = services::saveNotebook(NewGenerator()->GetNotebook(), path);
        ASSERT_FALSE(status) << path;
        EXPECT_TRUE(status.error().text().starts_with("failed to write notebook: "))
            << status.error().text();
        EXPECT_EQ(status.error().message(), "failed to write notebook");
        EXPECT_NE(status.error().cause(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(platform::toPath(tmp.file("missing"))));
    EXPECT_TRUE(std::filesystem::is_directory(platform::toPath(tmp.path())));
}

#ifndef _WIN32
namespace {

// Saves over a good file while the file-size limit makes every write past
// 100 bytes fail, as a full disk would; the good file must survive.
[[noreturn]] void saveIntoAFullDisk(const std::string& path) {
    // Must come before the save: by default this signal ends the process, while ignoring it lets
    // the write return an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Lowers the hard limit as well as the soft one, and an ordinary process cannot raise that
    // again. Call this only in a process that is about to end.
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::_Exit(3);
    }
    const Status status = services::saveNotebook(smallNotebook()->GetNotebook(), path);
    // The exit code carries the result to the parent: 0 when the save failed as wanted, 2 when it
    // succeeded, 3 above when the limit could not be set. _Exit ends the child without running
    // destructors or exit handlers.
    std::_Exit(status ? 2 : 0);
}

}  // namespace

TEST(NotebookSaveTest, FailedWriteLeavesThePreviousFile) {
    TempDir tmp;
    const std::string path = tmp.file("good.ipynb");
    test::writeWholeFile(path, "{\"good\": true}");
    // EXPECT_EXIT runs the call in a child process, and the empty pattern accepts any error
    // output. The file is on the shared disk, so the parent can examine what the child left.
    EXPECT_EXIT(saveIntoAFullDisk(path), testing::ExitedWithCode(0), "");
    EXPECT_EQ(readWholeFile(path), "{\"good\": true}");
}
#endif

namespace {

long long secondsNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

}  // namespace

TEST(NotebookSaveTest, SaveToTempNamesTheFileAfterTheTime) {
    TempDir tmp;
    const auto generator = smallNotebook();
    // The clock is read on both sides of the save, so the test holds even if the second changes in
    // between; both ends count as valid.
    const long long before = secondsNow();
    const auto path = services::saveNotebookToTemp(generator->GetNotebook(), tmp.path());
    const long long after = secondsNow();
    ASSERT_TRUE(path) << path.error().text();
    const std::string name = platform::fromPath(platform::toPath(*path).filename());
    ASSERT_TRUE(name.starts_with("velnarod_") && name.ends_with(".ipynb")) << name;
    // Cuts off the 9 characters of "velnarod_" and the 6 of ".ipynb": a name of 25 characters
    // leaves 10 digits.
    const std::string digits = name.substr(9, name.size() - 9 - 6);
    ASSERT_FALSE(digits.empty() || digits[0] == '0') << name;
    const long long stamp = std::stoll(digits);
    EXPECT_TRUE(stamp >= before && stamp <= after) << stamp;
    EXPECT_EQ(*path, platform::joinPath(tmp.path(), name));
    EXPECT_EQ(readWholeFile(*path), *notebook::marshalNotebook(generator->GetNotebook()));
}

TEST(NotebookSaveTest, SaveToTempPassesTheWriteErrorOn) {
    TempDir tmp;
    const auto path = services::saveNotebookToTemp(NewGenerator()->GetNotebook(), tmp.file("gone"));
    ASSERT_FALSE(path) << *path;
    EXPECT_TRUE(path.error().text().starts_with("failed to write notebook: "))
        << path.error().text();
}

// Two previews within one second used to share a name, so the first Jupyter
// server showed the second notebook.
TEST(NotebookSaveTest, SaveToTempNeverReusesOrReplacesAName) {
    TempDir tmp;
    const long long now = secondsNow();
    std::vector<std::string> taken;
    // Occupies the plain and the "_2" name for this second and the next two, six files in all.
    // Three saves within one of these seconds must therefore end in _3, _4 and _5.
    for (long long s = now; s <= now + 2; ++s) {
        for (const std::string suffix : {"", "_2"}) {
            taken.push_back(tmp.file("velnarod_" + std::to_string(s) + suffix + ".ipynb"));
            test::writeWholeFile(taken.back(), "taken");
        }
    }
    const auto generator = smallNotebook();
    std::set<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        const auto path = services::saveNotebookToTemp(generator->GetNotebook(), tmp.path());
        ASSERT_TRUE(path) << path.error().text();
        EXPECT_TRUE(paths.insert(*path).second) << "used twice: " << *path;
        const std::string name = platform::fromPath(platform::toPath(*path).filename());
        // The search starts at 9, just past the underscore in "velnarod_", so it finds only one
        // that begins a suffix.
        if (name.find('_', 9) != std::string::npos) {
            EXPECT_TRUE(name.ends_with("_3.ipynb") || name.ends_with("_4.ipynb") ||
                        name.ends_with("_5.ipynb"))
                << name;
        }
        EXPECT_EQ(readWholeFile(*path), *notebook::marshalNotebook(generator->GetNotebook()));
    }
    // New names alone would not prove that the files already there were left untouched, so their
    // contents are read again.
    for (const std::string& file : taken) {
        EXPECT_EQ(readWholeFile(file), "taken") << file;
    }
}
