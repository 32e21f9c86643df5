/*
 * Pins the built-in catalogue of AI providers as GetProviderInfo returns it: addresses, model
 * lists, default models and the flags for custom models and optional keys. Entries are found by
 * key, and a key that differs in case or by a trailing blank finds nothing. The result belongs to
 * the caller, so changing it leaves later lookups as they were.
 */
#include "config/provider_info.h"

#include <gtest/gtest.h>

using namespace velnarod::config;

TEST(ProviderInfoTest, BuiltInProviders) {
    struct Expected {
        std::string key, apiBase;
        std::vector<std::string> models;
        bool customModel;
        std::string defaultModel;
    };
    // openai has no fixed models and therefore no default, but takes a custom one; the other two
    // are the reverse, and their default is the first model listed.
    const Expected providers[] = {
        {"openai", "https://api.openai.com/v1", {}, true, ""},
        {"dashscope",
         "https://dashscope.aliyuncs.com/compatible-mode/v1",
         {"qwen-max", "qwen-plus", "qwen-turbo"},
         false,
         "qwen-max"},
        {"bigmodel",
         "https://open.bigmodel.cn/api/paas/v4",
         {"glm-4", "glm-4-flash", "glm-3-turbo"},
         false,
         "glm-4"},
    };
    for (const Expected& e : providers) {
        SCOPED_TRACE(e.key);
        const auto info = GetProviderInfo(e.key);
        // Stops here on a missing entry, since the lines below dereference the result.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->APIBase, e.apiBase);
        EXPECT_EQ(info->Models, e.models);
        EXPECT_EQ(info->CustomModel, e.customModel);
        EXPECT_EQ(info->DefaultModel, e.defaultModel);
    }
}

// A server of the student's own: no key needed, any model it lists, and the
// usual local servers' addresses offered.
TEST(ProviderInfoTest, LocalServerTakesNoKey) {
    const auto local = GetProviderInfo("local");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->APIBase, "http://127.0.0.1:11434/v1");
    EXPECT_TRUE(local->Models.empty());
    EXPECT_TRUE(local->CustomModel);
    EXPECT_TRUE(local->KeyOptional);
    EXPECT_TRUE(keyOptional("local"));
    // Compared as a whole, so labels and order count too; the first address is also the entry's
    // APIBase.
    const std::vector<std::pair<std::string, std::string>> bases = {
        {"Ollama", "http://127.0.0.1:11434/v1"},
        {"LM Studio", "http://127.0.0.1:1234/v1"},
        {"llama.cpp server", "http://127.0.0.1:8080/v1"}};
    EXPECT_EQ(local->SuggestedBases, bases);
    // A key that names none of the tested providers is answered like those that need a key.
    for (const char* key : {"openai", "dashscope", "bigmodel", "mystery"}) {
        EXPECT_FALSE(keyOptional(key)) << key;
    }
}

TEST(ProviderInfoTest, KeysMatchExactly) {
    EXPECT_FALSE(GetProviderInfo("OpenAI"));
    EXPECT_FALSE(GetProviderInfo(""));
    EXPECT_FALSE(GetProviderInfo("openai "));
}

TEST(ProviderInfoTest, CopiesDoNotChangeTheCatalogue) {
    // Were the lookup to hand out a pointer into the catalogue, these two changes would show in
    // the fresh lookups below.
    auto copy = GetProviderInfo("dashscope");
    copy->Models.clear();
    copy->APIBase = "changed";
    EXPECT_EQ(GetProviderInfo("dashscope")->Models.size(), 3u);
    EXPECT_EQ(GetProviderInfo("dashscope")->APIBase,
              "https://dashscope.aliyuncs.com/compatible-mode/v1");
}
