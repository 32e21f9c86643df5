/*
 * Covers the log prefix, printf-style formatting and the output on standard error. formatPrintf is
 * tested directly on its returned string, while println, printf and fatalf are tested through what
 * they print.
 */
#include "log.h"

#include <ctime>

#include <gtest/gtest.h>

using namespace velnarod;

TEST(LogTest, PrefixIsLocalDateAndTwentyFourHourTime) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 5;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    // A negative value lets mktime work out daylight saving time, so the hour survives the round
    // trip in the local zone.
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
    // A conversion left as written takes no argument, so %s gets the first one, 1 << 30 =
    // 1073741824, and not "a".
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
    // The prefix is 10 characters of date, a space, 8 of time and a space: 20 in all.
    ASSERT_GE(first.size(), 20u);
    EXPECT_EQ(first.substr(20), "No Chinese font available, 42");
    EXPECT_EQ(first[4], '/');
    EXPECT_EQ(first[10], ' ');
    EXPECT_EQ(first[13], ':');
    EXPECT_NE(out.find(" Environment check warning: embedded Python not found\n"),
              std::string::npos);
}

TEST(LogDeathTest, FatalExitsWithStatusOne) {
    // The call runs in a child process, so its exit does not end the test program.
    EXPECT_EXIT(log::fatalf("Failed to initialize config: %v", std::string("mkdir: denied")),
                testing::ExitedWithCode(1), "Failed to initialize config: mkdir: denied");
}
