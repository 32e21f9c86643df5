#include "generation/generation.h"
#include "generation/notebook_summary.h"
#include "i18n/i18n.h"
#include "support/fake_openai_server.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::generation {
namespace {

GenerationRequest requestTo(const std::string& apiBase, std::string language = "zh_CN") {
    return {"openai",
            {true, "sk-test", apiBase, "gpt-test"},
            "plot a sine",
            "Waves",
            std::move(language)};
}

TEST(CheckRequestTest, NeedsAKeyAndAModel) {
    struct Case {
        const char* key;
        const char* model;
        const char* error;  // empty when the request may go
    };
    for (const Case& c : {Case{"", "m", "API key cannot be empty"},
                          Case{"k", "", "model name cannot be empty"}, Case{"k", "m", ""}}) {
        GenerationRequest request = requestTo("");
        request.settings.APIKey = c.key;
        request.settings.Model = c.model;
        const Status checked = checkRequest(request);
        EXPECT_EQ(checked ? std::string() : checked.error().text(), c.error) << c.key << c.model;
    }
}

class GenerateNotebookTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    test::FakeOpenAiServer server;
};

TEST_F(GenerateNotebookTest, TitleCellThenTheReplyCellsInTheRequestLanguage) {
    ASSERT_TRUE(server.replyWithContent("```markdown\n## Intro\n```\n```python\nprint(1)\n```"));
    const auto generator = generateNotebook(requestTo(server.apiBase()), contextFromNow({}));
    ASSERT_TRUE(generator) << generator.error().text();

    const auto& cells = (*generator)->GetNotebook().Cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].Source.at(0), "# Waves\n");
    EXPECT_EQ(cells[1].CellType, "markdown");
    EXPECT_EQ(cells[2].CellType, "code");
    const auto body = server.lastBody();
    ASSERT_TRUE(body);
    EXPECT_NE(body->find("Chinese (Simplified)"), std::string::npos);
}

TEST_F(GenerateNotebookTest, ReportsTheRequestsErrorAndSendsNothingWhenRefused) {
    ASSERT_TRUE(server.setReply(R"({"status":500,"body":""})"));
    const auto failed = generateNotebook(requestTo(server.apiBase()), contextFromNow({}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "API call failed: status 500");

    GenerationRequest refused = requestTo(server.apiBase());
    refused.settings.Model.clear();
    const auto before = server.requestCount();
    const auto notSent = generateNotebook(refused, contextFromNow({}));
    ASSERT_FALSE(notSent);
    EXPECT_EQ(notSent.error().text(), "model name cannot be empty");
    EXPECT_EQ(server.requestCount().value_or(-1), before.value_or(-2));
}

TEST_F(GenerateNotebookTest, AStoppedRequestFails) {
    ASSERT_TRUE(server.replyWithContent("```python\n1\n```"));
    std::stop_source stop;
    stop.request_stop();
    const auto generator =
        generateNotebook(requestTo(server.apiBase()), contextFromNow(stop.get_token()));
    EXPECT_FALSE(generator);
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
}

}  // namespace
}  // namespace velnarod::generation
