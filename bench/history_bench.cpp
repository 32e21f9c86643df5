// Opening the History tab on a long-used history: 1,000 versions across 50
// projects, each version's index entry with the prompt that made it (a
// follow-up's carries the notebook's cells). Targets: the store's listing,
// and the panel built and filled in with it, each under 100 ms; choosing the
// folder and file of a project's next version, which the interface thread
// does for every notebook kept, under 1 ms. After the table it prints each
// one's median against its target, and whether the targets are met.
// Run: build/bench/history_bench

#include "history_panel.h"
#include "history_store.h"
#include "i18n/i18n.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

using namespace velnarod;

namespace {

constexpr int kProjects = 50;
constexpr int kVersionsPerProject = 20;
constexpr double kReadTargetMs = 100;
constexpr double kPlaceTargetMs = 1;

using Clock = std::chrono::steady_clock;

struct Timings {
    double targetMs = 0;
    std::vector<double> times;
};

// Each iteration's wall time, by benchmark, for the verdict after the table.
std::map<std::string, Timings>& timings() {
    static std::map<std::string, Timings> all;
    return all;
}

void timed(const std::string& name, double targetMs, Clock::time_point start) {
    Timings& timing = timings()[name];
    timing.targetMs = targetMs;
    timing.times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

history::Version sampleVersion(int project, int number) {
    history::Version v;
    v.file = fmt::format("v{:04}.ipynb", number);
    v.task = "Project " + std::to_string(project) + ": classify the iris flowers and plot";
    v.provider = "openai";
    v.model = "gpt-4o-mini";
    v.created = "2026-03-" + std::to_string(10 + number % 18) + "T10:00:00Z";
    v.cells = 12;
    if (number > 1 && number % 2 == 0) {
        v.origin = history::Origin::FollowUp;
        v.instruction = "add a confusion matrix and explain it";
        v.parent = "v0001.ipynb";
        v.prompt = repeated("```python\nimport pandas as pd\ndf = pd.read_csv('iris.csv')\n```\n",
                            8 * 1024);
    } else {
        v.prompt = repeated("Write a complete Jupyter notebook for this task. ", 2 * 1024);
    }
    v.check = number % 3 == 0 ? history::CheckState::Passed : history::CheckState::Unchecked;
    return v;
}

bool write(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// The history as the store leaves it: a folder per project with its index
// and its notebooks (small here: listing never reads them).
bool buildHistory(const QString& root) {
    for (int p = 0; p < kProjects; ++p) {
        const QString folder = root + QStringLiteral("/project-%1").arg(p);
        history::ProjectIndex index{"Project " + std::to_string(p), {}};
        QDir().mkpath(folder);
        for (int n = 1; n <= kVersionsPerProject; ++n) {
            index.versions.push_back(sampleVersion(p, n));
            const QString file = folder + u'/' + QString::fromStdString(index.versions.back().file);
            if (!write(file,
                       R"({"cells": [], "metadata": {}, "nbformat": 4, "nbformat_minor": 5})")) {
                return false;
            }
        }
        if (!write(folder + QStringLiteral("/index.json"), history::writeProjectIndex(index))) {
            return false;
        }
    }
    return true;
}

struct History {
    QTemporaryDir dir;
    bool built = buildHistory(dir.path());
};

History& keptHistory() {
    static History kept;
    return kept;
}

void BM_StoreListing(benchmark::State& state) {
    const services::HistoryStore store(keptHistory().dir.path());
    std::size_t versions = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto projects = store.projects();
        timed("StoreListing", kReadTargetMs, start);
        versions = 0;
        for (const auto& project : projects) {
            versions += project.index.versions.size();
        }
    }
    state.counters["versions"] = static_cast<double>(versions);
    state.counters["target_ms"] = kReadTargetMs;
}
BENCHMARK(BM_StoreListing)->Unit(benchmark::kMillisecond);

// What opening the tab does: the panel reads the store and fills its tree.
void BM_HistoryPanelLoad(benchmark::State& state) {
    const services::HistoryStore store(keptHistory().dir.path());
    int rows = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        gui::HistoryPanel panel(store);
        auto* tree = panel.findChild<QTreeWidget*>(QStringLiteral("historyTree"));
        rows = tree->topLevelItemCount();
        timed("HistoryPanelLoad", kReadTargetMs, start);
    }
    state.counters["projects"] = rows;
    state.counters["target_ms"] = kReadTargetMs;
}
BENCHMARK(BM_HistoryPanelLoad)->Unit(benchmark::kMillisecond);

// What keeping a new generation asks first, on the interface thread: the
// folder of the project of that name and its next version's file. Nothing is
// written, so every round finds the same history.
void BM_StorePlace(benchmark::State& state) {
    const services::HistoryStore store(keptHistory().dir.path());
    int round = 0;
    for (auto _ : state) {
        const std::string project = "Project " + std::to_string(round++ % kProjects);
        const auto start = Clock::now();
        const auto placed = store.place(project, history::Version{});
        timed("StorePlace", kPlaceTargetMs, start);
        if (!placed ||
            placed->version.file != fmt::format("v{:04}.ipynb", kVersionsPerProject + 1)) {
            state.SkipWithError("the next version was not placed after the kept ones");
            break;
        }
    }
    state.counters["target_ms"] = kPlaceTargetMs;
}
BENCHMARK(BM_StorePlace)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (!i18n::Init("en_US") || !keptHistory().built) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool met = true;
    for (const auto& [name, timing] : timings()) {
        const double ms = median(timing.times);
        met = met && ms < timing.targetMs;
        std::printf("%-18s median %8.3f ms of %zu runs (target < %.0f ms: %s)\n", name.c_str(), ms,
                    timing.times.size(), timing.targetMs, ms < timing.targetMs ? "met" : "missed");
    }
    std::printf("targets: %s\n", met ? "met" : "missed");
    return 0;
}
