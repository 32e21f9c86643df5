// Repairing a failed cell through the loopback fake service. Running the
// check itself is the services' check job (tests/services/check_job_test).

#ifndef _WIN32

#include "check/cell_repair.h"
#include "notebook/generator.h"
#include "support/fake_openai_server.h"

#include <chrono>

#include <gtest/gtest.h>

using namespace velnarod;
using namespace velnarod::check;

namespace {

// The notebook of the run whose third code cell failed.
std::unique_ptr<notebook::Generator> notebookOf() {
    // The title takes index 0, so the code cells sit at 1 to 4 and "1/0" is cell 3, the index the
    // test gives its failure. Adding or moving a cell here means changing that index too.
    auto generator = notebook::NewGenerator();
    generator->AddTitleCell("Check", "");
    // The last cell stands after the failing one just so that the test can look for its module
    // name in the request and not find it.
    for (const char* code : {"x = 2\nprint('hi', x)\nx * 3",
                             "import matplotlib.pyplot as plt\nplt.plot([1, 3, 2])\nplt.show()",
                             "1/0", "import velnarod_no_such_module.sub"}) {
        generator->AddCodeCell(code);
    }
    return generator;
}

}  // namespace

TEST(CellRepairTest, RepairAsksForOneCellAndTakesTheFirstPythonBlock) {
    CellResult failure;  // as the run reports the division
    failure.index = 3;
    failure.state = CellState::Failed;
    failure.errorName = "ZeroDivisionError";
    failure.errorValue = "division by zero";
    failure.traceback = "Traceback (most recent call last)\n----> 1 1/0\n";
    test::FakeOpenAiServer server;
    ASSERT_TRUE(server.started()) << server.started().error().text();
    RepairRequest request{"openai",
                          {true, "sk-repair", server.apiBase(), "gpt-test"},
                          notebookOf()->GetNotebook(),
                          failure,
                          "zh_CN"};
    // The deadline is a fixed point in time, so the three exchanges below share these 30 seconds.
    // The empty stop token can't be asked to stop, so nothing cancels them.
    const ai::Context ctx{std::chrono::steady_clock::now() + std::chrono::seconds(30), {}};

    // The markdown block comes first and a second python block last, so taking the first block of
    // any kind, or the last python one, would fail.
    ASSERT_TRUE(server.replyWithContent("Here:\n```markdown\nno\n```\n```python\ny = 1 / 1\n```\n"
                                        "```python\nsecond\n```\n"));
    const auto fixed = requestRepair(request, ctx);
    ASSERT_TRUE(fixed) << fixed.error().text();
    ASSERT_TRUE(fixed->has_value());
    // The outer value says the exchange worked, the inner one that code was found. The source is
    // split into lines that keep their newline, so a closing newline leaves an empty last line.
    EXPECT_EQ(**fixed, (std::vector<std::string>{"y = 1 / 1\n", ""}));
    // The fake service holds the last request, so this must be read before the next exchange
    // replaces it. The language code "zh_CN" is expected to arrive spelled out.
    const std::string body = *server.lastBody();
    for (const char* part : {"x = 2", "plt.plot", "1/0", "ZeroDivisionError: division by zero",
                             "Chinese (Simplified)", "\"model\":\"gpt-test\""}) {
        EXPECT_NE(body.find(part), std::string::npos) << part;
    }
    // Cells after the failing one are not sent.
    EXPECT_EQ(body.find("velnarod_no_such_module"), std::string::npos);

    // An answer without a code block is no error: the call succeeds and holds no code, which a
    // caller has to tell apart from a failed exchange.
    ASSERT_TRUE(server.replyWithContent("Sorry, I cannot help with that."));
    const auto nothing = requestRepair(request, ctx);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());

    ASSERT_TRUE(server.setReply(R"({"status": 401, "body": {"error": {"message": "bad key"}}})"));
    const auto refused = requestRepair(request, ctx);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("API call failed: ")) << refused.error().text();
}

#endif
