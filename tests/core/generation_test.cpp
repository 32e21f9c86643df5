/*
 * Checks the steps around generating a notebook: whether a request may be sent, what it sends, and
 * how the result is shown and recorded. A notebook starts with a title cell that the program
 * writes itself, and cells parsed from the reply are added after it. A follow-up sends those later
 * cells back with the wanted change, without the title. The summary tests fix the exact text shown
 * for a notebook, including its limits on excerpt length and number of cells.
 */
#include "ai/incremental_reply_parser.h"
#include "generation/generation.h"
#include "generation/notebook_summary.h"
#include "i18n/i18n.h"
#include "support/generation_request.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::generation {
namespace {

TEST(CheckRequestTest, NeedsAKeyAndAModel) {
    struct Case {
        const char* key;
        const char* model;
        const char* error;  // empty when the request may go
    };
    for (const Case& c : {Case{"", "m", "API key cannot be empty"},
                          Case{"k", "", "model name cannot be empty"}, Case{"k", "m", ""}}) {
        GenerationRequest request = test::generationRequestTo("");
        request.settings.APIKey = c.key;
        request.settings.Model = c.model;
        const Status checked = checkRequest(request);
        // A Status that holds success has no error to read, so success is turned into an empty
        // string before the comparison.
        EXPECT_EQ(checked ? std::string() : checked.error().text(), c.error) << c.key << c.model;
    }
}

TEST(NotebookSoFarTest, TitleAndTheCompleteBlocks) {
    const auto generator = titleNotebook(test::generationRequestTo(""));
    // auto without a reference makes a copy, which stays valid and unchanged while the reply cells
    // are added to the notebook below.
    const auto title = generator->GetNotebook().Cells.at(0).Source;
    ai::IncrementalReplyParser parser;
    // The python block is still open, so take returns just the closed markdown block: the title
    // and "# A" make the two cells expected below.
    parser.advance("```markdown\n# A\n```\n```python\nprint(");
    generator->AddReplyCells(parser.take());
    const auto& cells = generator->GetNotebook().Cells;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].Source, title);
    EXPECT_EQ(cells[0].Source.at(0), "# Waves\n");
    EXPECT_EQ(cells[1].Source.at(0), "# A\n");
}

// A follow-up asks for the change of the cells after the title, which the
// program writes again itself; a generation's request stays its own.
TEST(FollowUpTest, CarriesTheCellsAfterTheTitleAndTheChange) {
    ASSERT_TRUE(i18n::Init("en_US"));
    GenerationRequest request = test::generationRequestTo("http://127.0.0.1:9/v1");
    const auto shown = titleNotebook(request);
    shown->AddReplyCells({{"markdown", {"## Data"}}, {"code", {"print('wave')"}}});
    // The title is cell 0, so of the three cells two are left and "## Data" becomes the first.
    const std::vector<notebook::Cell> cells = followUpCells(shown->GetNotebook());
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].Source.at(0), "## Data");

    // As long as followUp is not set, the body must equal the one the driver builds from task and
    // language alone, even though a notebook is already on show.
    const auto generation = notebookExchange(request);
    ASSERT_TRUE(generation);
    const auto driver = ai::NewDriver("openai", "sk-test", "http://127.0.0.1:9/v1", "gpt-test");
    ASSERT_TRUE(driver);
    EXPECT_EQ(generation->request().body,
              driver->notebookExchange(request.task, request.language).request().body);

    // The same request object is used again, so followUp is the only thing that can turn the
    // exchange into a follow-up.
    request.followUp = FollowUp{"add a legend", cells};
    const auto followUp = notebookExchange(request);
    ASSERT_TRUE(followUp);
    const std::string& body = followUp->request().body;
    // The parts are looked for in the raw JSON body, which works because none of them contains a
    // character that JSON escapes, such as a double quote or a newline.
    for (const char* part : {"plot a sine", "## Data", "print('wave')", "add a legend"}) {
        EXPECT_NE(body.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(body.find("Generated at"), std::string::npos);

    // The version keeps the first task and the new instruction apart, and its prompt is the one
    // that carried the cells.
    const history::Version version = generatedVersion(request, shown->GetNotebook(), "now");
    EXPECT_EQ(version.origin, history::Origin::FollowUp);
    EXPECT_EQ(version.instruction, "add a legend");
    EXPECT_EQ(version.task, "plot a sine");
    EXPECT_NE(version.prompt.find("print('wave')"), std::string::npos);
    EXPECT_TRUE(version.parent.empty());  // the history knows which one was shown
}

class NotebookSummaryTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(i18n::Init("en_US")); }
};

TEST_F(NotebookSummaryTest, ExcerptKeepsAHundredBytesWithoutSplittingACharacter) {
    struct Case {
        const char* name;
        std::vector<std::string> source;
        std::string excerpt;
    };
    const std::string hundred(100, 'a');
    // The dots come after the hundred bytes and are not counted in them. In the row across lines
    // the first line takes 60 + 1 = 61 bytes, leaving 39 for the second, and the third is not
    // reached.
    const Case cases[] = {
        {"exactly 100 bytes", {hundred}, hundred},
        {"101 bytes", {hundred + "b"}, hundred + "..."},
        {"cut across lines",
         {std::string(60, 'x') + "\n", std::string(60, 'y') + "\n", "never read"},
         std::string(60, 'x') + "\n" + std::string(39, 'y') + "..."},
        // 99 ASCII bytes and a three-byte character: the cut moves back before it.
        {"no split character", {std::string(99, 'a') + "中文"}, std::string(99, 'a') + "..."},
        {"short", {"a\n", "b"}, "a\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sourceExcerpt(c.source), c.excerpt) << c.name;
    }
}

TEST_F(NotebookSummaryTest, CountsEveryCell) {
    notebook::Notebook nb;
    const auto add = [&nb](std::string type, std::vector<std::string> source) {
        notebook::Cell cell;
        cell.CellType = std::move(type);
        cell.Source = std::move(source);
        nb.Cells.push_back(std::move(cell));
    };
    add("markdown", {"# T\n", "x"});
    add("code", {});
    add("code", {"1"});
    // Each source ends in a newline, added when it is missing, and then an empty line. A cell
    // without source gets neither, so the heading of cell 3 directly follows that of cell 2.
    EXPECT_EQ(buildSummary(nb), "Notebook contains 3 cells:\n\n"
                                "1. [Markdown]\n# T\nx\n\n"
                                "2. [Code]\n"
                                "3. [Code]\n1\n\n");
    EXPECT_EQ(buildSummary(nb, true), buildSummary(nb) + "[The end of the reply is missing]\n");
}

TEST_F(NotebookSummaryTest, ListsTheFirstCellsOfALongNotebookAndCountsTheRest) {
    notebook::Notebook nb;
    // Three cells over the limit: with kSummaryCells at 500 the notebook holds 503, the number the
    // heading must give, while the list stops at 500.
    nb.Cells.resize(kSummaryCells + 3);
    for (notebook::Cell& cell : nb.Cells) {
        cell.CellType = "code";
        cell.Source = {"x"};
    }
    const std::string summary = buildSummary(nb, true);
    EXPECT_TRUE(summary.starts_with("Notebook contains 503 cells:\n\n1. [Code]\nx\n\n"));
    EXPECT_TRUE(summary.ends_with("500. [Code]\nx\n\n"
                                  "… and 3 more cells, which the notebook holds but this list "
                                  "leaves out\n[The end of the reply is missing]\n"));
    EXPECT_EQ(summary.find("501. ["), std::string::npos);
    // The parts a growing summary is made of.
    EXPECT_EQ(summaryHead(503) + summaryItems(nb, 0) + summaryEnd(503, true), summary);
    // The second argument is the index of the first cell to list, and the numbering goes on from
    // it. Items 1 and 2 are equally long, so the list from index 2 is the full one without twice
    // that length.
    EXPECT_EQ(summaryItems(nb, 2),
              summaryItems(nb, 0).substr(2 * std::string("1. [Code]\nx\n\n").size()));
    // Starting at the limit gives nothing, although the notebook still holds three more cells
    // there; summaryEnd is what accounts for them.
    EXPECT_EQ(summaryItems(nb, kSummaryCells), "");
}

TEST_F(NotebookSummaryTest, WritingStatusCountsCellsKilobytesAndSeconds) {
    // A kilobyte is 1024 bytes here: 6349 / 1024 is 6.2, whereas dividing by 1000 would show 6.3.
    EXPECT_EQ(writingStatus(4, 6349, std::chrono::seconds(23)),
              "Writing the notebook… 4 cells · 6.2 KB · 23 s");
    EXPECT_EQ(writingStatus(1, 0, std::chrono::seconds(0)),
              "Writing the notebook… 1 cells · 0.0 KB · 0 s");
}

}  // namespace
}  // namespace velnarod::generation
