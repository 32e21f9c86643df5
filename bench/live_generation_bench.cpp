// A generation watched in the real window (offscreen) while a 16 KB reply
// streams in from the loopback service in pieces of 1 to 100 bytes. Prints:
//   - the longest stall of the interface thread while the reply arrives, from
//     an event-loop probe ticking every millisecond (target: at most 16 ms);
//   - reply complete -> final summary painted (target: at most 5 ms), from
//     the worker's outcome to the summary box repainted with it;
//   - Cancel clicked -> the worker's exchange over (target: at most 200 ms).
// Run: build-ci/bench/live_generation_bench [rounds]

#include "app.h"
#include "generation_job.h"
#include "gui/gui_test_support.h"
#include "i18n/i18n.h"
#include "support/fake_openai_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <nlohmann/json.hpp>

using namespace velnarod;
using Clock = std::chrono::steady_clock;

namespace {

double millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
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

// Processes events until the condition holds or ten minutes pass.
template <typename Condition>
bool runUntil(Condition done) {
    const auto limit = Clock::now() + std::chrono::minutes(10);
    while (!done() && Clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

struct Round {
    double maxStallMs = 0;
    double streamMs = 0;
    double finalSummaryMs = 0;
};

Round watchOneGeneration(test::WindowFixture& fx) {
    gui::App& app = fx.app();
    auto* generate = test::find<QPushButton>(app, "generateButton");
    auto* preview = test::find<QPlainTextEdit>(app, "previewEntry");

    // The probe: a timer due every millisecond; a late tick is a stall.
    Round round;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    Clock::time_point lastTick = Clock::now();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        round.maxStallMs = std::max(round.maxStallMs, millis(now - lastTick) - 1.0);
        lastTick = now;
    });

    std::atomic<Clock::rep> replyDone{0};
    Clock::time_point painted{};
    const auto begun = Clock::now();
    generate->click();
    services::GenerationJob* job = app.currentGeneration();
    // At the moment the notebook is ready.
    QObject::connect(job, &services::GenerationJob::finished, job,
                     [&replyDone] { replyDone = Clock::now().time_since_epoch().count(); });
    // Progress queued before the outcome may still be shown after it; the
    // last change before the dialog opens is the final summary.
    QObject::connect(preview, &QPlainTextEdit::textChanged, preview, [&] {
        if (replyDone != 0) {
            preview->viewport()->repaint();
            painted = Clock::now();
        }
    });
    lastTick = Clock::now();
    probe.start();
    runUntil([&] { return !test::openDialogs(app).empty(); });
    probe.stop();
    const Clock::time_point done{Clock::duration(replyDone.load())};
    round.streamMs = millis(done - begun);
    round.finalSummaryMs = millis(painted - done);
    test::closeDialogs(app);
    QObject::disconnect(preview, &QPlainTextEdit::textChanged, nullptr, nullptr);
    return round;
}

// The same probe over an idle window: what the machine itself adds.
double idleStall(std::chrono::milliseconds span) {
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    double worst = 0;
    Clock::time_point lastTick = Clock::now();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worst = std::max(worst, millis(now - lastTick) - 1.0);
        lastTick = now;
    });
    probe.start();
    const auto until = Clock::now() + span;
    runUntil([&] { return Clock::now() >= until; });
    return worst;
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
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

    const std::string content = reply16k();
    // Four characters an event, as a model's tokens come; every write 1 to 100 bytes.
    (void)server.setReply(nlohmann::json{
        {"content", content}, {"event_chars", 4}, {"write_size", nlohmann::json::array({1, 100})}}
                              .dump());
    std::vector<double> stalls, finals, streams, idle;
    for (int i = 0; i < rounds; ++i) {
        idle.push_back(idleStall(std::chrono::seconds(3)));
        const Round r = watchOneGeneration(fx);
        stalls.push_back(r.maxStallMs);
        finals.push_back(r.finalSummaryMs);
        streams.push_back(r.streamMs);
    }
    (void)server.setReply(nlohmann::json{
        {"content", content},
        {"event_chars", 4},
        {"write_size", 50},
        {"pause", 0.05}}.dump());
    std::vector<double> cancels;
    for (int i = 0; i < std::min(rounds, 5); ++i) {
        cancels.push_back(cancelOneGeneration(fx));
    }
    fx.tearDown();

    std::printf("reply: %zu bytes of text, %d rounds, stream took median %.0f ms\n", content.size(),
                rounds, percentile(streams, 0.5));
    std::printf("interface thread, longest stall per round: median %.1f ms, worst %.1f ms "
                "(target <= 16 ms)\n",
                percentile(stalls, 0.5), percentile(stalls, 1.0));
    std::printf("idle window, longest stall per 3 s: median %.1f ms, worst %.1f ms "
                "(the machine's own noise)\n",
                percentile(idle, 0.5), percentile(idle, 1.0));
    std::printf("reply complete -> final summary painted: median %.2f ms, worst %.2f ms "
                "(target <= 5 ms)\n",
                percentile(finals, 0.5), percentile(finals, 1.0));
    std::printf("cancel -> exchange over: median %.1f ms, worst %.1f ms (target <= 200 ms)\n",
                percentile(cancels, 0.5), percentile(cancels, 1.0));
    return 0;
}
