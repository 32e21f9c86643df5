#include "log.h"
#include "log_file.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <ctime>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

using namespace velnarod;

TEST(LogTest, PrefixIsLocalDateAndTwentyFourHourTime) {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    EXPECT_EQ(log::timestampPrefix(std::mktime(&tm)), "2026/12/05 14:07:09 ");
}

TEST(LogTest, PrintfAcceptsPercentVAndSurvivesMismatchedArguments) {
    EXPECT_EQ(log::formatPrintf("Failed: %v", fmt::make_printf_args(std::string("disk full"))),
              "Failed: disk full");
    EXPECT_EQ(log::formatPrintf("100%% of %d", fmt::make_printf_args(3)), "100% of 3");
    EXPECT_NO_THROW(log::formatPrintf("%s and %s", fmt::make_printf_args(std::string("one"))));
}

// Found by fuzzing: "%*d" with a large argument made fmt pad to gigabytes.
TEST(LogTest, PrintfLeavesHugeOrStarredWidthsAsWritten) {
    EXPECT_EQ(log::formatPrintf("[%*d]", fmt::make_printf_args(2147483647, 5)), "[%*d]");
    EXPECT_EQ(log::formatPrintf("%.*s|%s", fmt::make_printf_args(1 << 30, "a")), "%.*s|1073741824");
    EXPECT_EQ(log::formatPrintf("%99999999d %s", fmt::make_printf_args(1, "x")), "%99999999d 1");
    EXPECT_EQ(log::formatPrintf("%5d|%.3s", fmt::make_printf_args(42, "abcdef")), "   42|abc");
}

TEST(LogTest, LinesGoToStandardErrorWithThePrefix) {
    testing::internal::CaptureStderr();
    log::println("No Chinese font", "available,", 42);
    log::printf("Environment check warning: %v", std::string("embedded Python not found"));
    const std::string out = testing::internal::GetCapturedStderr();

    const auto first = out.substr(0, out.find('\n'));
    ASSERT_GE(first.size(), 20u);
    EXPECT_EQ(first.substr(20), "No Chinese font available, 42");
    EXPECT_EQ(first[4], '/');
    EXPECT_EQ(first[10], ' ');
    EXPECT_EQ(first[13], ':');
    EXPECT_NE(out.find(" Environment check warning: embedded Python not found\n"),
              std::string::npos);
}

TEST(LogDeathTest, FatalExitsWithStatusOne) {
    EXPECT_EXIT(log::fatalf("Failed to initialize config: %v", std::string("mkdir: denied")),
                testing::ExitedWithCode(1), "Failed to initialize config: mkdir: denied");
}

TEST(LogFileTest, NewerHalfStartsAtALineBoundary) {
    const struct {
        std::string text, kept;
    } cases[] = {
        {"", ""},
        {"one\ntwo\n", "two\n"},                  // the middle starts a line
        {"one\ntwo\nthree\nfour\n", "four\n"},    // "three" straddles it
        {"a\nbbbbbbbbbbbbbbbbbbbb\nc\n", "c\n"},  // the middle falls inside a line
        {"no line break at all", ""},
        {"x\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(log::newerHalf(c.text), c.kept) << c.text;
    }
}

TEST(LogFileTest, StaysUnderItsLimitKeepingTheNewestWholeLinesInOrder) {
    test::TempDir tmp;
    // A folder with a blank and Chinese characters that does not exist yet.
    const std::string path = tmp.file("用户 配置/velnarod/velnarod.log");
    const log::LogFile file(path, 200);
    std::vector<std::string> written;
    for (int i = 0; i < 100; ++i) {
        written.push_back("line " + std::to_string(i) + "\n");
        file.append(written.back());
        ASSERT_LE(std::filesystem::file_size(platform::toPath(path)), 200u) << i;
    }
    const std::string text = test::readWholeFile(path);
    // Whatever survived is an unbroken run of the newest lines.
    std::string tail;
    for (auto it = written.rbegin(); it != written.rend() && tail.size() < text.size(); ++it) {
        tail.insert(0, *it);
    }
    EXPECT_EQ(text, tail);
    EXPECT_GE(text.size(), 100u - 10u);  // only about half is ever dropped
}

TEST(LogFileTest, LinesGoToTheFileAsWellAsStandardErrorAndFailuresAreSilent) {
    test::TempDir tmp;
    const std::string path = tmp.file("config/velnarod.log");
    log::setFile(path);
    testing::internal::CaptureStderr();
    log::println("first");
    log::printf("second %d", 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readWholeFile(path), err);
    EXPECT_NE(err.find(" second 2\n"), std::string::npos);

    // A plain file where the folder should be: the log goes on on stderr alone.
    test::writeWholeFile(tmp.file("blocked"), "");
    log::setFile(tmp.file("blocked/velnarod.log"));
    testing::internal::CaptureStderr();
    log::println("still here");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("still here"), std::string::npos);

    log::setFile("");
    testing::internal::CaptureStderr();
    log::println("third");
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readWholeFile(path), err);
}
