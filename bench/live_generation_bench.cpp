// Generations watched in the real window (offscreen) against the loopback
// service. For each reply (about 16 KB of steps; 50,000 small cells in about
// 4 MB; with --big, about 14 MiB just below the body limit) and each way of
// sending it (one plain JSON answer; an event stream in 16 KB pieces; for the
// 16 KB reply also the tokens of a model, 4 characters an event in writes of
// 1 to 100 bytes) it prints:
//   - click -> the outcome's dialog (target: streamed at most 1.5 x plain);
//   - the peak memory the generation added, as a multiple of the reply's
//     size (target: at most 10 x);
//   - the longest stall of the interface thread, from an event-loop probe
//     ticking every millisecond (target: at most 16 ms), in wall time and in
//     the thread's own CPU time (on a busy machine the wall time is mostly
//     waiting for a core);
//   - reply complete -> final summary painted (target: at most 5 ms), from
//     the job's outcome to the summary box repainted with it (0 when the
//     summary shown live was already the final one).
// Last, Cancel clicked -> the worker's exchange over (target: at most 200 ms).
// Run: build/bench/live_generation_bench [rounds] [--big] [--no-large-stream]
//                                         [--only TEXT]  (the cases whose name holds TEXT)

#include "app.h"
#include "generation_job.h"
#include "gui/gui_test_support.h"
#include "i18n/i18n.h"
#include "memory_policy.h"
#include "support/fake_openai_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <malloc.h>
#include <nlohmann/json.hpp>
#include <time.h>

using namespace velnarod;
using Clock = std::chrono::steady_clock;

namespace {

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The CPU time this thread has used, in milliseconds: on a machine shared
// with other work, a stall's wall time is mostly waiting for a core, and its
// CPU time is what the program itself spent.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// About 16 KB of alternating Markdown and Python blocks.
std::string reply16k() {
    std::string reply;
    for (int n = 1; reply.size() < 16 * 1024; ++n) {
        reply += "```markdown\n## Step " + std::to_string(n) +
                 "\nThis step loads the data and checks it.\n```\n\n```python\n"
                 "import pandas as pd\ndf = pd.read_csv(\"data_" +
                 std::to_string(n) + ".csv\").dropna()\nprint(df.describe())\n```\n\n";
    }
    return reply;
}

// `cells` small alternating blocks of about `bytes` in all.
std::string manyCells(std::size_t cells, std::size_t bytes) {
    std::string reply;
    reply.reserve(bytes + 64);
    const std::size_t each = bytes / cells;
    for (std::size_t n = 1; n <= cells; ++n) {
        std::string block = n % 2 == 1 ? "```markdown\n## Step " + std::to_string(n) + "\n"
                                       : "```python\nx = load(" + std::to_string(n) + ")\n";
        const std::size_t frame = block.size() + 6;  // "# ", "\n```\n\n"
        block += "# " + std::string(each > frame ? each - frame : 1, 'a') + "\n```\n\n";
        reply += block;
    }
    return reply;
}

// Processes events until the condition holds or twenty minutes pass.
template <typename Condition>
bool runUntil(Condition done) {
    const auto limit = Clock::now() + std::chrono::minutes(20);
    while (!done() && Clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t statusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::stoull(line.substr(length + 1)) * 1024;
        }
    }
    return 0;
}

// Gives freed memory back and starts the peak afresh at what is in use now.
std::size_t resetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

// The probe: a timer due every millisecond; a late tick is a stall.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double cpu = threadCpuMs();
            worst_ = std::max(worst_, millis(now - last_) - 1.0);
            worstCpu_ = std::max(worstCpu_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void start() {
        last_ = Clock::now();
        lastCpu_ = threadCpuMs();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return worst_;
    }
    // The most CPU time the thread spent between two ticks.
    double worstCpu() const { return worstCpu_; }

private:
    QTimer timer_;
    Clock::time_point last_;
    double lastCpu_ = 0;
    double worst_ = 0;
    double worstCpu_ = 0;
};

struct Round {
    double clickToDialogMs = 0;
    double maxStallMs = 0;
    double maxStallCpuMs = 0;
    double finalSummaryMs = 0;
    double finalSummaryCpuMs = 0;
    double peakPerReply = 0;
};

// The last round's version is written on a worker after its dialog, and its
// job goes once that is done, taking the last round's notebook with it: in
// this round, its end would be counted as this round's stall.
void waitForLastKeep(gui::App& app) {
    runUntil([&] { return !app.isKeeping(); });
    QCoreApplication::processEvents();  // the job host lets it go
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Round watchOneGeneration(test::WindowFixture& fx, std::size_t replyBytes) {
    gui::App& app = fx.app();
    waitForLastKeep(app);
    app.generator = notebook::NewGenerator();  // the last round's notebook is not counted
    auto* generate = test::find<QPushButton>(app, "generateButton");
    auto* preview = test::find<QPlainTextEdit>(app, "previewEntry");
    preview->clear();
    QCoreApplication::processEvents();
    const std::size_t before = resetPeak();

    Round round;
    StallProbe probe;
    Clock::time_point done{};
    Clock::time_point painted{};
    double doneCpu = 0;
    double paintedCpu = 0;
    const auto begun = Clock::now();
    generate->click();
    services::GenerationJob* job = app.currentGeneration();
    // At the moment the notebook is ready.
    QObject::connect(job, &services::GenerationJob::finished, job, [&] {
        done = Clock::now();
        doneCpu = threadCpuMs();
    });
    // Progress queued before the outcome may still be shown after it; the
    // last change before the dialog opens is the final summary.
    QObject::connect(preview, &QPlainTextEdit::textChanged, preview, [&] {
        if (done != Clock::time_point{}) {
            preview->viewport()->repaint();
            painted = Clock::now();
            paintedCpu = threadCpuMs();
        }
    });
    probe.start();
    runUntil([&] { return !test::openDialogs(app).empty(); });
    round.maxStallMs = probe.stop();
    round.maxStallCpuMs = probe.worstCpu();
    round.clickToDialogMs = millis(Clock::now() - begun);
    round.finalSummaryMs = painted == Clock::time_point{} ? 0.0 : millis(painted - done);
    round.finalSummaryCpuMs = painted == Clock::time_point{} ? 0.0 : paintedCpu - doneCpu;
    const std::size_t peak = statusBytes("VmHWM");
    round.peakPerReply =
        static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(replyBytes);
    test::closeDialogs(app);
    QObject::disconnect(preview, &QPlainTextEdit::textChanged, nullptr, nullptr);
    return round;
}

// The same probe over an idle window: what the machine itself adds.
double idleStall(std::chrono::milliseconds span) {
    StallProbe probe;
    probe.start();
    const auto until = Clock::now() + span;
    runUntil([&] { return Clock::now() >= until; });
    return probe.stop();
}

double cancelOneGeneration(test::WindowFixture& fx) {
    gui::App& app = fx.app();
    auto* generate = test::find<QPushButton>(app, "generateButton");
    auto* cancel = test::find<QPushButton>(app, "cancelButton");
    auto* preview = test::find<QPlainTextEdit>(app, "previewEntry");
    generate->click();
    runUntil([&] { return preview->toPlainText().startsWith(QStringLiteral("Notebook")); });
    const auto clicked = Clock::now();
    cancel->click();
    while (app.isGenerating()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return millis(Clock::now() - clicked);
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

struct Case {
    const char* name;
    const std::string* content;
    nlohmann::json sending;  // members of the reply besides its content
};

void runCase(test::WindowFixture& fx, const test::FakeOpenAiServer& server, const Case& c,
             int rounds) {
    nlohmann::json spec = c.sending;
    spec["content"] = *c.content;
    (void)server.setReply(spec.dump());
    std::vector<double> clicks, stalls, stallCpus, finals, finalCpus, peaks;
    for (int i = 0; i < rounds; ++i) {
        const Round r = watchOneGeneration(fx, c.content->size());
        clicks.push_back(r.clickToDialogMs);
        stalls.push_back(r.maxStallMs);
        stallCpus.push_back(r.maxStallCpuMs);
        finals.push_back(r.finalSummaryMs);
        finalCpus.push_back(r.finalSummaryCpuMs);
        peaks.push_back(r.peakPerReply);
    }
    // Medians of the rounds; wall time, then the interface thread's own CPU time.
    std::printf("%-22s %8zu B  click->dialog %7.0f ms  peak %5.1f x  stall %7.1f ms "
                "(cpu %6.1f)  complete->summary %6.2f ms (cpu %5.2f)  [%d rounds; worst stall "
                "%.1f ms (cpu %.1f)]\n",
                c.name, c.content->size(), percentile(clicks, 0.5), percentile(peaks, 0.5),
                percentile(stalls, 0.5), percentile(stallCpus, 0.5), percentile(finals, 0.5),
                percentile(finalCpus, 0.5), rounds, percentile(stalls, 1.0),
                percentile(stallCpus, 1.0));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    services::returnLargeBlocksWhenFreed();  // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    int rounds = 3;
    bool big = false;
    bool largeStream = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--big") == 0) {
            big = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--no-large-stream") == 0) {
            largeStream = false;
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    if (!i18n::Init("en_US")) {
        return 1;
    }
    test::FakeOpenAiServer server;
    if (!server.started()) {
        std::fprintf(stderr, "%s\n", server.started().error().text().c_str());
        return 1;
    }
    test::WindowFixture fx;
    fx.setUp();
    test::configureOpenAi(fx.cfg(), server.apiBase());
    if (!fx.open()) {
        return 1;
    }
    test::find<QPlainTextEdit>(fx.app(), "taskDescriptionEntry")->setPlainText("bench");

    std::printf("idle window, longest stall in 3 s: %.1f ms (the machine's own noise)\n",
                idleStall(std::chrono::seconds(3)));
    const nlohmann::json plain{{"ignore_stream", true}};
    const nlohmann::json pieces16k{{"event_chars", 16 * 1024}, {"write_size", 16 * 1024}};
    const nlohmann::json tokens{{"event_chars", 4},
                                {"write_size", nlohmann::json::array({1, 100})}};
    const std::string small = reply16k();
    const std::string large = manyCells(50'000, 4'000'000);
    const std::string huge = big ? manyCells(175'000, 14 * 1024 * 1024) : std::string();
    std::vector<Case> cases{{"16 KB plain", &small, plain},
                            {"16 KB streamed 16 KB", &small, pieces16k},
                            {"16 KB streamed tokens", &small, tokens},
                            {"50k cells plain", &large, plain}};
    if (largeStream) {
        cases.push_back({"50k cells streamed", &large, pieces16k});
    }
    if (big) {
        cases.push_back({"14 MiB plain", &huge, plain});
        cases.push_back({"14 MiB streamed", &huge, pieces16k});
    }
    for (const Case& c : cases) {
        if (std::string_view(c.name).find(only) != std::string_view::npos) {
            runCase(fx, server, c, rounds);
        }
    }

    nlohmann::json slow = tokens;
    slow["content"] = small;
    slow["write_size"] = 50;
    slow["pause"] = 0.05;
    (void)server.setReply(slow.dump());
    std::vector<double> cancels;
    for (int i = 0; i < std::min(rounds, 5); ++i) {
        cancels.push_back(cancelOneGeneration(fx));
    }
    fx.tearDown();
    std::printf("cancel -> exchange over: median %.1f ms, worst %.1f ms (target <= 200 ms)\n",
                percentile(cancels, 0.5), percentile(cancels, 1.0));
    std::printf("targets: streamed <= 1.5 x plain; peak <= 10 x reply; stall <= 16 ms; "
                "complete->summary <= 5 ms\n");
    return 0;
}
