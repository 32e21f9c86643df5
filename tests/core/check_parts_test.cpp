// The parts of a notebook check that need no Python: the runner's report
// lines, the repair prompt's limits, and the names of missing packages.

#include "check/cell_repair.h"
#include "check/line_diff.h"
#include "check/package_install.h"
#include "check/runner_events.h"
#include "notebook/notebook_json.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace velnarod;
using namespace velnarod::check;

TEST(RunnerEventsTest, ForeignLinesAreIgnoredAndOutputsKeepTheirFields) {
    // One line for each way to be foreign: empty, not JSON, JSON but no object, an event of the
    // wrong type, and an event name the parser doesn't know.
    for (const char* line : {"", "not json", "[1]", R"({"event": 3})", R"({"event": "other"})"}) {
        EXPECT_FALSE(parseRunnerLine(line)) << line;
    }
    // The index and "ok" have wrong types while the outputs are well formed, so the event must
    // survive and keep its outputs.
    const auto event = parseRunnerLine(
        R"({"event": "cell", "index": "x", "ok": "yes", "outputs": [)"
        R"({"output_type": "stream", "name": "stdout", "text": ["a\n", "b"]},)"
        R"({"output_type": "execute_result", "execution_count": 4, "metadata": {"m": 1},)"
        R"( "data": {"text/plain": ["1", "2"]}}]})");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->cell.index, 0u);  // wrong types read as nothing, never as a throw
    // The text "yes" is not the boolean true, so the cell counts as failed; a malformed report
    // can't pass for a success.
    EXPECT_EQ(event->cell.state, CellState::Failed);
    ASSERT_EQ(event->cell.outputs.size(), 2u);
    // A text given as a list of pieces is joined without a separator: "a\n" and "b" become "a\nb",
    // and further down "1" and "2" become "12".
    EXPECT_EQ(event->cell.outputs[0].Text, "a\nb");
    EXPECT_EQ(event->cell.outputs[1].ExecutionCount, 4);
    EXPECT_EQ(event->cell.outputs[1].Data.at("text/plain"), "12");
    // Writing the output back keeps the joined text as one string and carries the metadata
    // through. The dump is compared as text, so the order of the members matters too.
    const auto json = notebook::marshalOutput(event->cell.outputs[1]);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->dump(), R"({"output_type":"execute_result","execution_count":4,)"
                            R"("data":{"text/plain":"12"},"metadata":{"m":1}})");
}

TEST(RepairPromptTest, TraceAndEarlierCellsAreCutToTheirLimits) {
    auto generator = notebook::NewGenerator();
    generator->AddTitleCell("Check", "");
    // With the title at index 0 these cells have the indexes 1 to 4, which makes "fail()" the
    // failing cell 4 and leaves three earlier code cells to fit into the limit.
    for (const std::string& code : {std::string("oldest()"), std::string(20000, 'a'),
                                    std::string(20000, 'b'), std::string("fail()")}) {
        generator->AddCodeCell(code);
    }
    CellResult failure;
    failure.index = 4;
    failure.state = CellState::Failed;
    failure.errorName = "NameError";
    failure.errorValue = "name 'fail' is not defined";
    // The mark at the front shows whether the start was cut, and the three-byte character near the
    // end shows that the tail arrives undamaged.
    failure.traceback = "START" + std::string(9000, 't') + "中END";
    const std::string prompt =
        buildRepairPrompt({"openai", {}, generator->GetNotebook(), failure, "en_US"});
    EXPECT_EQ(prompt.find("START"), std::string::npos);  // the trace keeps its end
    EXPECT_NE(prompt.find("中END"), std::string::npos);
    EXPECT_NE(prompt.find("NameError: name 'fail' is not defined"), std::string::npos);
    EXPECT_NE(prompt.find("(The error is cut to fit this request.)"), std::string::npos);
    // The nearest cell whole, the one before it cut at its front: 32 KiB together;
    // older ones are left out, and both are said.
    EXPECT_NE(prompt.find(std::string(20000, 'b')), std::string::npos);
    // The nearest cell takes 20000 of the 32768 bytes, which leaves 12768 for the one before it. A
    // run of 12769 must be absent and a run of 12768 present, so the two checks together fix the
    // cut to the byte.
    EXPECT_EQ(prompt.find(std::string(32 * 1024 - 20000 + 1, 'a')), std::string::npos);
    EXPECT_NE(prompt.find(std::string(32 * 1024 - 20000, 'a')), std::string::npos);
    EXPECT_NE(prompt.find("(The start of the cell above is cut"), std::string::npos);
    EXPECT_EQ(prompt.find("oldest()"), std::string::npos);
    EXPECT_NE(prompt.find("(1 earlier code cells are left out.)"), std::string::npos);

    // The limit counts bytes, and 中 takes three in UTF-8. Keeping the last 4 of the 5 bytes in
    // "ab中" drops the "a". A cut that would land inside the character drops it whole, so "a中" cut
    // to its last 2 bytes is empty, and "ab中" cut to its first 4 is "ab".
    EXPECT_EQ(cutText("ab中", 4, true), "b中");
    EXPECT_EQ(cutText("a中", 2, true), "");
    EXPECT_EQ(cutText("ab中", 4, false), "ab");
    EXPECT_EQ(cutText("ab中", 5, false), "ab中");
}

// A failing cell or an error of any size makes a prompt of a bounded size,
// and the cut is said.
TEST(RepairPromptTest, AHugeCellAndErrorAreCut) {
    // There is no title cell this time, so the failing code cell has index 0.
    auto generator = notebook::NewGenerator();
    generator->AddCodeCell("KEEP" + std::string(100000, 'c') + "LOST");
    CellResult failure;
    failure.index = 0;
    failure.state = CellState::Failed;
    failure.errorName = "ValueError";
    failure.errorValue = "FRONT" + std::string(100000, 'v') + "BACK";
    failure.traceback = std::string(100000, 't') + "LAST LINE";
    const std::string prompt =
        buildRepairPrompt({"openai", {}, generator->GetNotebook(), failure, "en_US"});
    // The 2048 bytes are room for the prompt's own wording around the cell and the error. Longer
    // wording in the prompt can break this check though both limits still hold.
    EXPECT_LT(prompt.size(), kRepairCellLimit + kRepairErrorLimit + 2048);
    // The marks show which end survives: the cell and the error's value keep their front, while
    // the traceback keeps its end.
    for (const char* kept :
         {"KEEP", "ValueError: FRONT", "LAST LINE", "(The cell is cut", "(The error is cut"}) {
        EXPECT_NE(prompt.find(kept), std::string::npos) << kept;
    }
    for (const char* lost : {"LOST", "BACK"}) {
        EXPECT_EQ(prompt.find(lost), std::string::npos) << lost;
    }
}

TEST(LineDiffTest, MarksKeptRemovedAndAddedLines) {
    struct Case {
        const char* before;
        const char* after;
        const char* diff;
    };
    // A missing newline at the end is no difference: "c" and "c\n" match as a kept line. An empty
    // text has no lines at all, so it gives no blank line marked as removed or added. Where lines
    // are replaced, the removed ones come before the added ones.
    const std::vector<Case> cases = {
        {"a\nb\nc", "a\nB\nc\n", "  a\n- b\n+ B\n  c\n"},
        {"", "x = 1", "+ x = 1\n"},
        {"x = 1\n", "", "- x = 1\n"},
        {"import pandas\ndf = pd.read()\n", "import pandas as pd\nimport numpy\ndf = pd.read()\n",
         "- import pandas\n+ import pandas as pd\n+ import numpy\n  df = pd.read()\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diffText(lineDiff(c.before, c.after)), c.diff) << c.before;
    }
    // Past the limit nothing is matched, and nothing is lost.
    std::string many;
    // The loop runs up to and including the limit, so the text has one line more than is matched.
    for (std::size_t i = 0; i <= kDiffLineLimit; ++i) {
        many += "same\n";
    }
    const auto lines = lineDiff(many, "same\n");
    // Although the lines are equal, they are listed as limit + 1 removed and 1 added, which makes
    // limit + 2. Had one pair been matched, there would be one entry fewer.
    EXPECT_EQ(lines.size(), kDiffLineLimit + 2);
    EXPECT_EQ(lines.back().kind, DiffLine::Kind::Added);
}

TEST(PackageInstallTest, ModulesMapToTheirPackages) {
    // A name without an entry of its own maps to itself, as "pandas" and "velnarod_demo" show.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"sklearn", "scikit-learn"}, {"cv2", "opencv-python"},
        {"PIL", "Pillow"},           {"yaml", "PyYAML"},
        {"bs4", "beautifulsoup4"},   {"docx", "python-docx"},
        {"dotenv", "python-dotenv"}, {"jwt", "PyJWT"},
        {"fitz", "PyMuPDF"},         {"Crypto", "pycryptodome"},
        {"skimage", "scikit-image"}, {"dateutil", "python-dateutil"},
        {"serial", "pyserial"},      {"Bio", "biopython"},
        {"pandas", "pandas"},        {"velnarod_demo", "velnarod_demo"},
        {"crypto", "crypto"},  // the names are case-sensitive: "crypto" is a project of its own
    };
    for (const auto& [module, package] : names) {
        EXPECT_EQ(packageForModule(module), package);
    }
    CellResult cell;
    cell.state = CellState::Failed;
    cell.errorName = "ModuleNotFoundError";
    // Just the part before the first dot is returned, since that is what a package is looked up
    // by: "sklearn.datasets" gives "sklearn". A quoted text that isn't a plain module name gives
    // nothing.
    const std::vector<std::pair<std::string, std::optional<std::string>>> values = {
        {"No module named 'sklearn.datasets'", "sklearn"},
        {"No module named 'cv2'", "cv2"},
        {"No module named '--index-url=http://x'", std::nullopt},  // never an option for pip
        {"No module named 'a b'", std::nullopt},
        {"something else", std::nullopt}};
    for (const auto& [value, module] : values) {
        cell.errorValue = value;
        EXPECT_EQ(missingModule(cell), module) << value;
    }
    // The message is one that was accepted above, so the nothing returned here comes from the
    // error's name alone.
    cell.errorName = "ImportError";
    cell.errorValue = "No module named 'cv2'";
    EXPECT_EQ(missingModule(cell), std::nullopt);
}
