#include "ai/adaptive_shape.h"
#include "ai/request_memory.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

const std::string kBase = "http://127.0.0.1:1/v1";

HttpResponse bigModel(const std::string& code, const std::string& message) {
    return {400, R"({"error":{"code":")" + code + R"(","message":")" + message + R"("}})", {}};
}

// BigModel often says only that some parameter is wrong: the request is
// asked once more without what it is known to dislike, with the same budget.
TEST(AdaptiveShapeTest, ABareWrongParameterTakesTheCautiousShapeOnce) {
    struct Case {
        const char* model;
        RequestShape start;
        HttpResponse refusal;
        bool adapted;
    };
    const RequestShape cautious{.temperature = false, .streamUsage = false};
    const std::vector<Case> cases = {
        {"glm-1210", {}, bigModel("1210", "API 调用参数有误，请检查文档。"), true},
        {"glm-1214", {}, bigModel("1214", "输入的请求参数非法，请检查文档。"), true},
        {"glm-reasoning",
         {.maxCompletionTokens = true},
         bigModel("1210", "API 调用参数有误，请检查文档。"),
         true},
        // Nothing left to drop: the error is the answer.
        {"glm-cautious", cautious, bigModel("1210", "API 调用参数有误，请检查文档。"), false},
        {"glm-unstreamed",
         {.stream = false, .temperature = false},
         bigModel("1214", "输入的请求参数非法，请检查文档。"),
         false},
        {"other-400", {}, {400, R"({"error":{"code":"1210x","message":"no"}})", {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        rememberShape(kBase, c.model, c.start);
        AdaptiveShape shape(kBase, c.model);
        ASSERT_EQ(shape.get(), c.start);
        EXPECT_EQ(shape.adaptTo(c.refusal), c.adapted);
        if (!c.adapted) {
            EXPECT_EQ(shape.get(), c.start);
            continue;
        }
        RequestShape expected = c.start;
        expected.temperature = false;
        expected.streamUsage = false;
        EXPECT_EQ(shape.get(), expected);
        EXPECT_EQ(rememberedShape(kBase, c.model), expected) << "the next exchange asks so at once";
        EXPECT_FALSE(shape.adaptTo(c.refusal)) << "once";
    }
}

// One adaptation table serves every exchange: a refusal that names the
// parameter changes that parameter alone.
TEST(AdaptiveShapeTest, ANamedRefusalChangesThatParameterOnly) {
    AdaptiveShape shape(kBase, "glm-named");
    ASSERT_TRUE(shape.adaptTo(bigModel("1214", "temperature参数非法。请检查文档。")));
    EXPECT_EQ(shape.get(), (RequestShape{.temperature = false}));
    EXPECT_FALSE(shape.adaptTo(bigModel("1214", "temperature参数非法。请检查文档。")));
    EXPECT_FALSE(shape.adaptTo({429, R"({"error":{"code":"1113","message":"余额不足"}})", {}}));
}

}  // namespace
}  // namespace velnarod::ai
