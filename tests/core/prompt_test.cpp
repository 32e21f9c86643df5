/*
 * Checks the prompt text a Driver builds from a task and a language code: where the provider,
 * model, address and task land, that the API key stays out, and which code selects Chinese. The
 * tests get their driver from driverWith, which fixes provider, key and model and varies only the
 * base URL. They then search the returned string, mostly for whole lines with their line feeds, so
 * a value in the wrong slot fails.
 */
#include "ai/driver.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

constexpr const char* kKey = "sk-SECRET-never-in-prompt";

Driver driverWith(const std::string& apiBase) {
    auto driver = NewDriver("dashscope", kKey, apiBase, "qwen-plus");
    EXPECT_TRUE(driver.has_value());
    return *driver;
}

TEST(PromptTest, SlotsLandInOrderAndTheKeyNeverAppears) {
    const std::string prompt =
        driverWith("https://example.test/compatible-mode/v1").buildPrompt("Sort photos", "en_US");

    EXPECT_EQ(prompt.find(kKey), std::string::npos);
    EXPECT_NE(prompt.find("OPENAI_API_KEY"), std::string::npos);

    const std::vector<std::string> slots = {
        "\nTask Description: Sort photos\n", "\n- Provider: dashscope\n", "\n- Model: qwen-plus\n",
        "\n- API Base URL: https://example.test/compatible-mode/v1\n", "English"};
    // Each search starts at the front of the prompt, so slots on neighbouring lines may share the
    // line feed between them; only their starting positions must rise.
    std::size_t last = 0;
    for (const std::string& slot : slots) {
        const std::size_t at = prompt.find(slot);
        ASSERT_NE(at, std::string::npos) << slot;
        EXPECT_GT(at, last) << slot;
        last = at;
    }

    EXPECT_TRUE(prompt.starts_with("\n"));
    // None of the values passed in holds a line feed, so this counts the fixed text alone and
    // changes with any line added to or taken from it.
    EXPECT_EQ(std::ranges::count(prompt, '\n'), 36);
    EXPECT_TRUE(prompt.ends_with("\n"));
    EXPECT_EQ(prompt.find('`'), std::string::npos);  // the fences are described in words
    EXPECT_NE(prompt.find("%pip"), std::string::npos);
    // A doubled percent sign would be a format-string escape that was never reduced to one.
    EXPECT_EQ(prompt.find("%%"), std::string::npos);
}

TEST(PromptTest, ValuesAreInsertedVerbatim) {
    // The percent signs, backticks and line feed would come out changed if the task were used as a
    // format string or escaped on the way.
    const std::string task = "Reach 100% accuracy with %s and %d; print ```python\n`x`";
    const std::string prompt = driverWith("").buildPrompt(task, "zh_CN");
    EXPECT_NE(prompt.find("\nTask Description: " + task + "\n"), std::string::npos);
    // Empty base URL: the line shows the raw value, the code is told the default.
    EXPECT_NE(prompt.find("\n- API Base URL: \n"), std::string::npos);
    EXPECT_NE(prompt.find("\"https://api.openai.com/v1\""), std::string::npos);
}

TEST(PromptTest, OnlyExactlyZhCnSelectsChinese) {
    const Driver driver = driverWith("");
    // Near misses in case, a trailing blank, the language without its region and an empty code all
    // give English.
    for (const char* code : {"en_US", "", "zh_cn", "ZH_CN", "zh_CN ", "zh"}) {
        SCOPED_TRACE(code);
        const std::string prompt = driver.buildPrompt("t", code);
        EXPECT_EQ(prompt.find("Chinese"), std::string::npos);
        EXPECT_NE(prompt.find("English"), std::string::npos);
    }
    EXPECT_NE(driver.buildPrompt("t", "zh_CN").find("Chinese (Simplified)"), std::string::npos);
}

}  // namespace
}  // namespace velnarod::ai
