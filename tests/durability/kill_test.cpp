// A save killed at any moment leaves the file whole: the old content or the
// new, never a mixture or a truncated file; and the next save that completes
// leaves no temporary file beside it.

#include "config_file.h"
#include "notebook/notebook_json.h"
#include "notebook_file.h"
#include "round_content.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velnarod;
using test::readWholeFile;
using test::TempDir;

namespace {

constexpr int kKills = 200;

// Starts the child; with `ready`, waits until it says it is about to save, so
// that the kills land in its saves rather than in its start.
pid_t startSaveLoop(const std::string& kind, const std::string& target, int round, bool once,
                    bool ready = false) {
    std::vector<std::string> args = {VELNAROD_SAVE_LOOP, kind, target, std::to_string(round)};
    if (once) {
        args.push_back("once");
    }
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ready) {
            ::dup2(out[1], 1);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char line[8];
    if (ready && ::read(out[0], line, 6) != 6) {
        ::kill(pid, SIGKILL);  // it failed before its first save; the status tells
    }
    ::close(out[0]);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Whatever else is in the file's folder: a save's temporary file, whatever
// it is named.
int temporariesBeside(const std::string& file) {
    const auto path = std::filesystem::path(file);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        count += entry.path().filename() != path.filename();
    }
    return count;
}

// One kind of file: where the child saves it, and what a round must leave.
struct Subject {
    std::string kind;
    std::string file;    // the file that must stay whole
    std::string target;  // what the child is given

    std::string contentOf(const std::string& bytes) const {
        return kind == "config" ? bytes : test::withoutCellIds(bytes);
    }

    std::string expectedFor(int round) const {
        if (kind == "notebook") {
            const auto generator = test::notebookForRound(round);
            return test::withoutCellIds(*notebook::marshalNotebook(generator->GetNotebook()));
        }
        TempDir scratch;
        config::Config cfg(std::make_unique<services::ConfigFile>(scratch.path()));
        EXPECT_TRUE(test::saveConfigRound(cfg, round));
        return readWholeFile(cfg.GetConfigFile());
    }
};

// How long one save of the subject's kind takes in this process.
std::chrono::steady_clock::duration saveTime(const Subject& subject) {
    TempDir scratch;
    config::Config cfg(std::make_unique<services::ConfigFile>(scratch.path()));
    const auto generator = test::notebookForRound(0);
    const auto started = std::chrono::steady_clock::now();
    const Status saved = subject.kind == "config" ? test::saveConfigRound(cfg, 0)
                                                  : services::saveNotebook(generator->GetNotebook(),
                                                                           scratch.file("n.ipynb"));
    EXPECT_TRUE(saved);
    return std::chrono::steady_clock::now() - started;
}

class KillDuringSaveTest : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(KillDuringSaveTest, FileIsAlwaysTheOldOrTheNewOne) {
    TempDir tmp;
    const bool config = GetParam() == "config";
    const std::string file = tmp.file(config ? "config.json" : "project.ipynb");
    const Subject subject{GetParam(), file, config ? tmp.path() : file};

    // A complete first save, timed to spread the kills over three saves' length.
    ASSERT_EQ(waitFor(startSaveLoop(subject.kind, subject.target, 0, true)), 0);
    const auto spread =
        std::chrono::duration_cast<std::chrono::microseconds>(saveTime(subject) * 3);

    std::random_device seed;
    const unsigned seedValue = seed();
    std::mt19937 random(seedValue);
    std::uniform_int_distribution<long> delay(0, spread.count());

    int onDisk = 0;  // the round whose content the file holds
    std::string onDiskContent = subject.expectedFor(0);
    ASSERT_EQ(subject.contentOf(readWholeFile(file)), onDiskContent);
    int replaced = 0, leftovers = 0;
    for (int round = 1; round <= kKills; ++round) {
        const std::string next = subject.expectedFor(round);
        const pid_t child = startSaveLoop(subject.kind, subject.target, round, false, true);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        const int status = waitFor(child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;

        const std::string content = subject.contentOf(readWholeFile(file));
        ASSERT_TRUE(content == onDiskContent || content == next)
            << "round " << round << " (seed " << seedValue
            << ") left neither the old nor the new file";
        if (content == next && onDisk != round) {
            onDisk = round;
            onDiskContent = next;
            ++replaced;
        }
        leftovers += temporariesBeside(file) > 0;
    }
    std::cout << subject.kind << ": " << kKills << " kills within " << spread.count()
              << " us, file replaced in " << replaced << ", temporary files left after "
              << leftovers << " (seed " << seedValue << ")\n";

    ASSERT_EQ(waitFor(startSaveLoop(subject.kind, subject.target, kKills + 1, true)), 0);
    EXPECT_EQ(subject.contentOf(readWholeFile(file)), subject.expectedFor(kKills + 1));
    EXPECT_EQ(temporariesBeside(file), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, KillDuringSaveTest, testing::Values("config", "notebook"),
                         [](const auto& info) { return info.param; });
