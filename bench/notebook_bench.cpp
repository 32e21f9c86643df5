// One reply's way to the file's bytes: parse a 16 KB model reply, build the
// notebook with its title cell, and serialise it. Target: under 1 ms.

#include "ai/driver.h"
#include "notebook/generator.h"
#include "notebook/notebook_json.h"

#include <string>

#include <benchmark/benchmark.h>

using namespace velnarod;

namespace {

// About 16 KB of alternating markdown and python blocks with some prose
// between them, as a 4000-token answer looks.
std::string sampleReply() {
    const std::string markdown = "```markdown\n## 第 {n} 步：数据准备 <step> & notes\n\n"
                                 "This step loads the data, checks for missing values and "
                                 "prepares the features for the model.\n```\n\n";
    const std::string python = "```python\nimport pandas as pd\nimport numpy as np\n\n"
                               "df = pd.read_csv(\"data_{n}.csv\")\n"
                               "df = df.dropna()\n"
                               "features = df[[\"a\", \"b\", \"c\"]].to_numpy()\n"
                               "print(features.shape, np.mean(features, axis=0))\n```\n\n";
    std::string reply = "Here is the complete notebook for your task.\n\n";
    for (int n = 1; reply.size() < 16 * 1024; ++n) {
        for (const std::string& block : {markdown, python}) {
            std::string text = block;
            text.replace(text.find("{n}"), 3, std::to_string(n));
            reply += text;
        }
    }
    return reply + "Good luck with your project!\n";
}

void BM_ReplyToNotebookBytes(benchmark::State& state) {
    const std::string reply = sampleReply();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto generator = notebook::NewGenerator();
        generator->AddTitleCell("Iris classification", "Train and evaluate a classifier");
        generator->AddCellsFromAIResponse({ai::parseNotebookContent(reply)});
        auto file = notebook::marshalNotebook(generator->GetNotebook());
        bytes = file ? file->size() : 0;
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReplyToNotebookBytes)->Unit(benchmark::kMicrosecond);

// The two halves on their own, to see where the time goes.
void BM_ParseReply(benchmark::State& state) {
    const std::string reply = sampleReply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ai::parseNotebookContent(reply));
    }
}
BENCHMARK(BM_ParseReply)->Unit(benchmark::kMicrosecond);

void BM_SerialiseNotebook(benchmark::State& state) {
    auto generator = notebook::NewGenerator();
    generator->AddCellsFromAIResponse({ai::parseNotebookContent(sampleReply())});
    for (auto _ : state) {
        benchmark::DoNotOptimize(notebook::marshalNotebook(generator->GetNotebook()));
    }
}
BENCHMARK(BM_SerialiseNotebook)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
