#pragma once

// A chat completion against the scripted service, as the stream tests share it.

#include "ai/driver.h"
#include "chat_job.h"
#include "event_loop.h"
#include "support/fake_openai_server.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velnarod::ai {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

inline const std::string kReply =
    "Here it is.\n```markdown\n# Iris\nWe look at \xE8\x8A\xB1 data.\n```\n"
    "```python\nimport pandas as pd\ndf = pd.read_csv('iris.csv')\n```\n"
    "```markdown\n## Result\n```\nThat is all.";

inline const std::vector<Cell> kCells = {
    Cell{"markdown", {"# Iris\n", "We look at \xE8\x8A\xB1 data.\n", ""}},
    Cell{"code", {"import pandas as pd\n", "df = pd.read_csv('iris.csv')\n", ""}},
    Cell{"markdown", {"## Result\n", ""}},
};

class DriverStreamTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.started()) << server.started().error().text(); }

    // Each model name has its own remembered request shape.
    Driver driver(const std::string& model = "gpt-stream") const {
        auto made = NewDriver("openai", "sk-test", server.apiBase(), model);
        EXPECT_TRUE(made.has_value());
        return *made;
    }

    Result<NotebookContent> generate(const Driver& d) {
        services::ChatJob job(d.notebookExchange("a task", "en_US"), std::chrono::seconds(30));
        QObject::connect(&job, &services::ChatJob::answerGrew, [this, &job] {
            progress.push_back(job.answer());
            bytes = job.bodyBytes();
        });
        QObject::connect(&job, &services::ChatJob::reasoningGrew,
                         [this, &job] { thoughts.push_back(job.reasoning()); });
        return test::runToOutcome(job);
    }

    void reply(Json spec) {
        if (!spec.contains("content") && !spec.contains("body")) {
            spec["content"] = kReply;
        }
        const Status set = server.setReply(spec.dump());
        ASSERT_TRUE(set) << set.error().text();
    }

    // The bodies this test sent; a server shared by the whole suite (the
    // Windows run) also holds the earlier tests' ones.
    std::vector<Json> sent() const {
        const auto all = server.requestBodies().value_or(std::vector<std::string>{});
        std::vector<Json> bodies;
        for (std::size_t i = earlier; i < all.size(); ++i) {
            bodies.push_back(Json::parse(all[i]));
        }
        return bodies;
    }

    test::FakeOpenAiServer server;
    const std::size_t earlier = static_cast<std::size_t>(server.requestCount().value_or(0));
    std::vector<std::string> progress;  // the answer at each growth
    std::vector<std::string> thoughts;  // the reasoning at each growth
    std::size_t bytes = 0;
};

}  // namespace velnarod::ai
