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
        EXPECT_EQ(checked ? std::string() : checked.error().text(), c.error) << c.key << c.model;
    }
}

TEST(NotebookSoFarTest, TitleAndTheCompleteBlocks) {
    const auto titled = titleNotebook(test::generationRequestTo(""));
    const auto generator = notebookSoFar(*titled, "```markdown\n# A\n```\n```python\nprint(");
    const auto& cells = generator->GetNotebook().Cells;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].Source, titled->GetNotebook().Cells.at(0).Source);
    EXPECT_EQ(cells[0].Source.at(0), "# Waves\n");
    EXPECT_EQ(cells[1].Source.at(0), "# A\n");
    EXPECT_EQ(titled->GetNotebook().Cells.size(), 1u);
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
    EXPECT_EQ(buildSummary(nb), "Notebook contains 3 cells:\n\n"
                                "1. [Markdown]\n# T\nx\n\n"
                                "2. [Code]\n"
                                "3. [Code]\n1\n\n");
    EXPECT_EQ(buildSummary(nb, true), buildSummary(nb) + "[The end of the reply is missing]\n");
}

TEST_F(NotebookSummaryTest, WritingStatusCountsCellsKilobytesAndSeconds) {
    EXPECT_EQ(writingStatus(4, 6349, std::chrono::seconds(23)),
              "Writing the notebook… 4 cells · 6.2 KB · 23 s");
    EXPECT_EQ(writingStatus(1, 0, std::chrono::seconds(0)),
              "Writing the notebook… 1 cells · 0.0 KB · 0 s");
}

}  // namespace
}  // namespace velnarod::generation
