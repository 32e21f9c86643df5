// The jobs of a generation and of a cell's repair, against the fake service.

#include "event_loop.h"
#include "generation_job.h"
#include "notebook/generator.h"
#include "repair_job.h"
#include "support/fake_openai_server.h"
#include "support/generation_request.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velnarod::services {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using generation::GenerationRequest;

// Each test tells a fake service on the local machine what to answer next, then runs a
// GenerationJob or a RepairJob against it through the event loop. The outcome is checked from both
// ends: the notebook, cell source or error that the job gives, and the body or number of requests
// that the server saw. A reply set on the server must be in place before the job starts.
class GenerationJobTest : public testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test runs without a server.
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    test::FakeOpenAiServer server;
};

TEST_F(GenerationJobTest, TitleCellThenTheReplyCellsInTheRequestLanguage) {
    ASSERT_TRUE(server.replyWithContent("```markdown\n## Intro\n```\n```python\nprint(1)\n```"));
    GenerationJob job(test::generationRequestTo(server.apiBase()));
    const auto generated = test::runToOutcome(job);
    ASSERT_TRUE(generated) << generated.error().text();
    EXPECT_FALSE(generated->cutOff);

    const auto& cells = generated->generator->GetNotebook().Cells;
    // One title cell from the request and two from the reply's blocks; the title never appears in
    // the reply.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].Source.at(0), "# Waves\n");
    EXPECT_EQ(cells[1].CellType, "markdown");
    EXPECT_EQ(cells[2].CellType, "code");
    const auto body = server.lastBody();
    ASSERT_TRUE(body);
    // The language is looked for in what was sent, since the fake reply does not depend on it.
    EXPECT_NE(body->find("Chinese (Simplified)"), std::string::npos);
}

TEST_F(GenerationJobTest, ReportsTheRequestsErrorAndSendsNothingWhenRefused) {
    ASSERT_TRUE(server.setReply(R"({"status":500,"body":""})"));
    GenerationJob failing(test::generationRequestTo(server.apiBase()));
    const auto failed = test::runToOutcome(failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), "API call failed: status 500");

    GenerationRequest refused = test::generationRequestTo(server.apiBase());
    // Without a model name the request is invalid, and the job must fail before it reaches the
    // network.
    refused.settings.Model.clear();
    const auto before = server.requestCount();
    GenerationJob refusing(refused);
    const auto notSent = test::runToOutcome(refusing);
    ASSERT_FALSE(notSent);
    EXPECT_EQ(notSent.error().text(), "model name cannot be empty");
    // The two fallbacks differ on purpose: if both counts could not be read, -1 against -2 still
    // fails instead of passing as equal.
    EXPECT_EQ(server.requestCount().value_or(-1), before.value_or(-2));
}

TEST_F(GenerationJobTest, ReportsTheReplyAsItArrivesAndWhetherItsEndIsMissing) {
    // The last fence is never closed, so the block holding x is unfinished.
    const std::string reply = "```markdown\n## Intro\n```\n```python\nprint(1)\n```\n```python\nx";
    // Ten writes 150 ms apart: more than one report, but never two within
    // the interval.
    ASSERT_TRUE(server.setReply(
        nlohmann::json{{"content", reply}, {"event_chars", 4}, {"write_size", 90}, {"pause", 0.15}}
            .dump()));
    // The arrival time is kept with each report, so that the spacing between reports can be
    // checked after the run.
    struct Seen {
        Clock::time_point at;
        int cells;
        qulonglong bytes;
        QString summary;
    };
    std::vector<Seen> seen;
    GenerationJob job(test::generationRequestTo(server.apiBase()));
    QObject::connect(&job, &GenerationJob::replyProgressed,
                     [&seen](int cells, qulonglong bytes, const QString& summary) {
                         seen.push_back({Clock::now(), cells, bytes, summary});
                     });
    const auto generated = test::runToOutcome(job);
    ASSERT_TRUE(generated) << generated.error().text();
    EXPECT_TRUE(generated->cutOff);
    // The title, the Intro and print(1). The unfinished x is reported through cutOff and does not
    // become a cell.
    EXPECT_EQ(generated->generator->GetNotebook().Cells.size(), 3u);

    // Two reports at least, or the loop below would compare nothing.
    ASSERT_GE(seen.size(), 2u);
    // A null summary means no new cell, so the first report must carry one.
    EXPECT_FALSE(seen.front().summary.isNull()) << "the first report has the title cell";
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].at - seen[i - 1].at, generation::kProgressInterval);
        EXPECT_GE(seen[i].bytes, seen[i - 1].bytes);
        EXPECT_LE(seen[i].bytes, reply.size());
        // A summary comes only with a new cell.
        EXPECT_EQ(!seen[i].summary.isNull(), seen[i].cells != seen[i - 1].cells);
    }
}

// Thousands of blocks, streamed or in one answer: every one is a cell, in
// the order written, however they were gathered on the way; the reports count
// them all and never pass the end.
TEST_F(GenerationJobTest, AReplyOfThousandsOfBlocksKeepsEveryOneInOrder) {
    std::string reply;
    const int blocks = 6000;  // more than the summary lists, past the size read here
    for (int n = 1; n <= blocks; ++n) {
        // Each block is 63 bytes plus the digits of its number, so the 6000 blocks come to 400893
        // bytes.
        reply += "```python\nx = " + std::to_string(n) + "  # " + std::string(40, 'a') + "\n```\n";
    }
    // The same text goes once as a stream, in events of 2048 characters, and once as a single
    // answer that ignores the request to stream. Both must give the same notebook.
    for (const nlohmann::json& sending :
         {nlohmann::json{{"event_chars", 2048}, {"write_size", 8192}},
          nlohmann::json{{"ignore_stream", true}}}) {
        nlohmann::json spec = sending;
        spec["content"] = reply;
        ASSERT_TRUE(server.setReply(spec.dump()));
        GenerationJob job(test::generationRequestTo(server.apiBase()));
        int reported = 0;
        QObject::connect(&job, &GenerationJob::replyProgressed,
                         [&](int cells, qulonglong, const QString&) { reported = cells; });
        const auto generated = test::runToOutcome(job);
        ASSERT_TRUE(generated) << generated.error().text();

        const auto& cells = generated->generator->GetNotebook().Cells;
        // The title is cell 0, which puts block n at index n.
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(blocks) + 1) << sending.dump();
        // Samples every 499th block, from 1 to 5989; the last block is checked after the loop. The
        // space after the number keeps 1 from matching 10.
        for (int n = 1; n <= blocks; n += 499) {
            EXPECT_TRUE(cells[static_cast<std::size_t>(n)].Source.at(0).starts_with(
                "x = " + std::to_string(n) + " "))
                << "cell " << n << ": " << cells[static_cast<std::size_t>(n)].Source.at(0);
        }
        EXPECT_TRUE(cells.back().Source.at(0).starts_with("x = 6000 "));
        // Only an upper bound, because the last report may come before the last cells do, and a
        // single answer need not report at all.
        EXPECT_LE(reported, blocks + 1);
    }
}

TEST_F(GenerationJobTest, ACancelledGenerationEndsAtOnceWithNothing) {
    // The answer is held back for a minute, so within the two short waits only the cancel can end
    // the job.
    ASSERT_TRUE(server.setReply(R"({"delay":60})"));
    GenerationJob job(test::generationRequestTo(server.apiBase()));
    int finished = 0;
    QObject::connect(&job, &GenerationJob::finished, [&finished] { ++finished; });
    job.start();
    // Gives the request time to get under way, so that the cancel meets a running job.
    test::runFor(100ms);
    job.cancel();
    EXPECT_TRUE(job.wasCancelled());
    test::runFor(100ms);
    // Exactly one: a cancelled job still says that it finished, and does not say so again later.
    EXPECT_EQ(finished, 1);
}

// With the title as cell 0, the four code cells are 1 to 4: two that work, the division by zero at
// 3 and the missing import at 4.
std::unique_ptr<notebook::Generator> checkedNotebook() {
    auto generator = notebook::NewGenerator();
    generator->AddTitleCell("Check", "");
    for (const char* code :
         {"x = 2\nprint('hi', x)\nx * 3", "import matplotlib.pyplot as plt\nplt.plot([1, 3, 2])",
          "1/0", "import velnarod_no_such_module.sub"}) {
        generator->AddCodeCell(code);
    }
    return generator;
}

// There are three outcomes: an error when the request fails, an empty optional when the reply has
// no Python block, and otherwise the lines of the new cell.
Result<std::optional<std::vector<std::string>>> repair(const check::RepairRequest& request) {
    RepairJob job(request);
    return test::runToOutcome(job);
}

TEST_F(GenerationJobTest, RepairAsksForOneCellAndTakesTheFirstPythonBlock) {
    check::CellResult failure;  // as the run reports the division
    // Counts the title cell, so 3 is the cell with 1/0 in checkedNotebook().
    failure.index = 3;
    failure.state = check::CellState::Failed;
    failure.errorName = "ZeroDivisionError";
    failure.errorValue = "division by zero";
    failure.traceback = "Traceback (most recent call last)\n----> 1 1/0\n";
    const check::RepairRequest request{"openai",
                                       {true, "sk-repair", server.apiBase(), "gpt-test"},
                                       checkedNotebook()->GetNotebook(),
                                       failure,
                                       "zh_CN"};

    // The markdown block comes first and a second Python block last, so taking simply the first or
    // the last block would fail.
    ASSERT_TRUE(server.replyWithContent("Here:\n```markdown\nno\n```\n```python\ny = 1 / 1\n```\n"
                                        "```python\nsecond\n```\n"));
    const auto fixed = repair(request);
    ASSERT_TRUE(fixed) << fixed.error().text();
    ASSERT_TRUE(fixed->has_value());
    // The source is split into lines that keep their newline; the text ends with one, which leaves
    // an empty last line.
    EXPECT_EQ(**fixed, (std::vector<std::string>{"y = 1 / 1\n", ""}));
    const std::string body = *server.lastBody();
    // The cells before the failing one give the context, then come the failing cell, its error,
    // the language made from zh_CN, and the model.
    for (const char* part : {"x = 2", "plt.plot", "1/0", "ZeroDivisionError: division by zero",
                             "Chinese (Simplified)", "\"model\":\"gpt-test\""}) {
        EXPECT_NE(body.find(part), std::string::npos) << part;
    }
    // Cells after the failing one are not sent.
    EXPECT_EQ(body.find("velnarod_no_such_module"), std::string::npos);

    ASSERT_TRUE(server.replyWithContent("Sorry, I cannot help with that."));
    const auto nothing = repair(request);
    // A reply without code is a success with nothing in it, not an error.
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());

    ASSERT_TRUE(server.setReply(R"({"status": 401, "body": {"error": {"message": "bad key"}}})"));
    const auto refused = repair(request);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("API call failed: ")) << refused.error().text();
}

}  // namespace
}  // namespace velnarod::services
