#include "config/provider_info.h"

#include <gtest/gtest.h>

using namespace velnarod::config;

TEST(ProviderInfoTest, BuiltInProviders) {
    const auto openai = GetProviderInfo("openai");
    ASSERT_TRUE(openai);
    EXPECT_EQ(openai->APIBase, "https://api.openai.com/v1");
    EXPECT_TRUE(openai->Models.empty());
    EXPECT_TRUE(openai->CustomModel);
    EXPECT_EQ(openai->DefaultModel, "");

    const auto dashscope = GetProviderInfo("dashscope");
    ASSERT_TRUE(dashscope);
    EXPECT_EQ(dashscope->APIBase, "https://dashscope.aliyuncs.com/compatible-mode/v1");
    EXPECT_EQ(dashscope->Models, (std::vector<std::string>{"qwen-max", "qwen-plus", "qwen-turbo"}));
    EXPECT_FALSE(dashscope->CustomModel);
    EXPECT_EQ(dashscope->DefaultModel, "qwen-max");

    const auto bigmodel = GetProviderInfo("bigmodel");
    ASSERT_TRUE(bigmodel);
    EXPECT_EQ(bigmodel->APIBase, "https://open.bigmodel.cn/api/paas/v4");
    EXPECT_EQ(bigmodel->Models, (std::vector<std::string>{"glm-4", "glm-4-flash", "glm-3-turbo"}));
    EXPECT_EQ(bigmodel->DefaultModel, "glm-4");
}

TEST(ProviderInfoTest, KeysMatchExactly) {
    EXPECT_FALSE(GetProviderInfo("OpenAI"));
    EXPECT_FALSE(GetProviderInfo(""));
    EXPECT_FALSE(GetProviderInfo("openai "));
}

TEST(ProviderInfoTest, CopiesDoNotChangeTheCatalogue) {
    auto copy = GetProviderInfo("dashscope");
    copy->Models.clear();
    copy->APIBase = "changed";
    EXPECT_EQ(GetProviderInfo("dashscope")->Models.size(), 3u);
    EXPECT_EQ(GetProviderInfo("dashscope")->APIBase,
              "https://dashscope.aliyuncs.com/compatible-mode/v1");
}
