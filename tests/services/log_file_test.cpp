#include "log.h"
#include "log_file.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace velnarod;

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
        EXPECT_EQ(services::newerHalf(c.text), c.kept) << c.text;
    }
}

TEST(LogFileTest, StaysUnderItsLimitKeepingTheNewestWholeLinesInOrder) {
    test::TempDir tmp;
    // A folder with a blank and Chinese characters that does not exist yet.
    const std::string path = tmp.file("用户 配置/velnarod/velnarod.log");
    const services::LogFile file(path, 200);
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
    services::setLogFile(path);
    testing::internal::CaptureStderr();
    log::println("first");
    log::printf("second %d", 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readWholeFile(path), err);
    EXPECT_NE(err.find(" second 2\n"), std::string::npos);

    // A plain file where the folder should be: the log goes on on stderr alone.
    test::writeWholeFile(tmp.file("blocked"), "");
    services::setLogFile(tmp.file("blocked/velnarod.log"));
    testing::internal::CaptureStderr();
    log::println("still here");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("still here"), std::string::npos);

    services::setLogFile("");
    testing::internal::CaptureStderr();
    log::println("third");
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::readWholeFile(path), err);
}

#ifndef _WIN32
// The log names files and services: it is the user's alone, from its first line.
TEST(LogFileTest, TheFileIsReadableByItsOwnerOnly) {
    test::TempDir tmp;
    const std::string path = tmp.file("velnarod/velnarod.log");
    const services::LogFile file(path, 64);
    for (int i = 0; i < 10; ++i) {  // past the limit too, so that a trim rewrites it
        file.append("line " + std::to_string(i) + "\n");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << i;
    }
}
#endif
