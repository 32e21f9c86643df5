/*
 * Checks the prompt that asks a model to change an existing notebook. buildFollowUpPrompt writes
 * the task, then the cells in notebook order as fenced blocks, then the instruction, and names the
 * reply language. When the cells exceed the budget it drops whole cells and says in a note how
 * many are gone.
 */
#include "ai/follow_up_prompt.h"
#include "i18n/i18n.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

notebook::Cell cell(const char* type, std::string text) {
    notebook::Cell c;
    c.CellType = type;
    c.Source = {std::move(text)};
    return c;
}

class FollowUpPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests search for English phrases, so the language is fixed before each of them.
        ASSERT_TRUE(i18n::Init("en_US").has_value());
        ASSERT_TRUE(i18n::SetLanguage("en_US").has_value());
    }
    // The language is given as a code and has to appear in the prompt by name: zh_CN as "Chinese
    // (Simplified)".
    const FollowUpRequest request{"Classify iris flowers", "add a confusion matrix", "zh_CN"};
};

TEST_F(FollowUpPromptTest, CarriesTaskCellsAndInstructionInOrder) {
    // One source ends in a newline and the other does not; in both cases the closing fence must
    // stand on its own line, with no blank line before it.
    const std::vector<notebook::Cell> cells = {cell("markdown", "## Data"),
                                               cell("code", "import pandas as pd\n")};
    const std::string prompt = buildFollowUpPrompt(cells, request);
    const auto task = prompt.find("Classify iris flowers");
    const auto markdown = prompt.find("```markdown\n## Data\n```\n");
    const auto code = prompt.find("```python\nimport pandas as pd\n```\n");
    const auto instruction = prompt.find("add a confusion matrix");
    // npos is the largest size_t, so a missing instruction would pass the order checks below; each
    // part must be found first.
    ASSERT_NE(task, std::string::npos);
    ASSERT_NE(markdown, std::string::npos);
    ASSERT_NE(code, std::string::npos);
    ASSERT_NE(instruction, std::string::npos);
    EXPECT_LT(task, markdown);
    EXPECT_LT(markdown, code);
    EXPECT_LT(code, instruction);
    EXPECT_NE(prompt.find("Chinese (Simplified)"), std::string::npos);
    EXPECT_EQ(prompt.find("left out"), std::string::npos);
}

// Over the budget, markdown goes before code and the oldest of each first.
TEST_F(FollowUpPromptTest, CutsOldestMarkdownFirstThenOldestCode) {
    // A markdown source has 404 bytes and a code source 406, so all five make 3 × 404 + 2 × 406 =
    // 2024, over the budget of 1800. Without md1 they make 1620, without md2 1216, without md3
    // 812, and code2 alone has 406; each budget in the table leaves some room above one of these
    // sums for the text around the cells.
    const std::string big(400, 'x');
    const std::vector<notebook::Cell> cells = {
        cell("markdown", "md1 " + big), cell("code", "code1 " + big),
        cell("markdown", "md2 " + big), cell("code", "code2 " + big),
        cell("markdown", "md3 " + big)};
    struct Case {
        std::size_t budget;
        std::vector<const char*> kept;
        std::vector<const char*> dropped;
    };
    const std::vector<Case> cases = {
        {10'000, {"md1", "md2", "md3", "code1", "code2"}, {}},
        {1'800, {"md2", "md3", "code1", "code2"}, {"md1 "}},
        {1'300, {"md3", "code1", "code2"}, {"md1 ", "md2 "}},
        {900, {"code1", "code2"}, {"md1 ", "md2 ", "md3 "}},
        {500, {"code2"}, {"md1 ", "md2 ", "md3 ", "code1 "}},
    };
    for (const Case& c : cases) {
        const std::string prompt = buildFollowUpPrompt(cells, request, c.budget);
        for (const char* kept : c.kept) {
            EXPECT_NE(prompt.find(kept), std::string::npos) << c.budget << " keeps " << kept;
        }
        for (const char* dropped : c.dropped) {
            EXPECT_EQ(prompt.find(dropped), std::string::npos) << c.budget << " drops " << dropped;
        }
        // With a budget of 1300 two cells go, and the prompt must contain "short: 2 earlier
        // cells".
        const std::string note =
            c.dropped.empty() ? std::string()
                              : "short: " + std::to_string(c.dropped.size()) + " earlier cells";
        // The note appears exactly when something was dropped, so a complete prompt never claims
        // to be cut.
        EXPECT_EQ(prompt.find("earlier cells") != std::string::npos, !note.empty()) << c.budget;
        if (!note.empty()) {
            EXPECT_NE(prompt.find(note), std::string::npos) << c.budget;
        }
    }
}

}  // namespace
}  // namespace velnarod::ai
