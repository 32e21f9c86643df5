// The Windows command line: built here, split by the C runtime of the child.

#include "platform/command_line.h"

#include <gtest/gtest.h>

using namespace velnarod::platform;

TEST(CommandLineTest, ArgumentsAreQuotedByTheWindowsRules) {
    const struct {
        std::string arg;
        std::string quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"C:\\dir\\", "C:\\dir\\"},              // no blank: left alone
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // trailing backslash doubled
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},  // backslashes before a quote
        {"a\\\\b c", "\"a\\\\b c\""},  // backslashes elsewhere kept
        {"tab\there", "\"tab\there\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoteWindowsArgument(c.arg), c.quoted) << c.arg;
    }
    EXPECT_EQ(windowsCommandLine("C:\\Program Files\\py\\python.exe", {"-m", "pip", "a b"}),
              "\"C:\\Program Files\\py\\python.exe\" -m pip \"a b\"");
}
