/*
 * Covers the model list from request to merged result: building the GET request, reading a
 * service's reply into ids, and joining those with the catalogue's models. Replies are built in
 * place as a status and a body, so no network is needed.
 */
#include "ai/model_list.h"

#include <gtest/gtest.h>

namespace velnarod::ai {
namespace {

using Models = std::vector<std::string>;

TEST(ModelListTest, ReadsTheIdsInTheServicesOrder) {
    struct Case {
        const char* name;
        std::string body;
        Models models;
    };
    // An unusable entry is skipped and does not fail the whole list. An id with a line break
    // counts as unusable, while one with invalid UTF-8 is kept with U+FFFD, bytes EF BF BD, in
    // place of the bad byte.
    const Case cases[] = {
        {"OpenAI's list",
         R"({"object":"list","data":[{"id":"gpt-4o","object":"model"},{"id":"o3-mini"}]})",
         {"gpt-4o", "o3-mini"}},
        {"an empty list", R"({"data":[]})", {}},
        {"duplicates once", R"({"data":[{"id":"a"},{"id":"b"},{"id":"a"}]})", {"a", "b"}},
        {"entries without a usable id are left out",
         R"({"data":[{"id":""},{"id":7},{"name":"x"},"y",null,{"id":"a\nb"},{"id":"ok"}]})",
         {"ok"}},
        {"invalid UTF-8 is repaired", "{\"data\":[{\"id\":\"q\xff\"}]}", {"q\xEF\xBF\xBD"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto models = readModelList({200, c.body, {}});
        ASSERT_TRUE(models) << models.error().text();
        EXPECT_EQ(*models, c.models);
    }
}

TEST(ModelListTest, LongIdsAndLongListsAreCut) {
    // The first id is one byte over the limit. The raw literal stops inside the open quote of the
    // id, which the "\"}" at the end closes.
    std::string body = R"({"data":[{"id":")" + std::string(kMaxModelIdBytes + 1, 'x') + "\"}";
    for (std::size_t i = 0; i < kMaxListedModels + 5; ++i) {
        body += R"(,{"id":"m)" + std::to_string(i) + "\"}";
    }
    body += "]}";
    const auto models = readModelList({200, body, {}});
    ASSERT_TRUE(models);
    ASSERT_EQ(models->size(), kMaxListedModels);
    // The overlong id is dropped, not shortened, so the list starts at "m0"; the cap then removes
    // entries from the end.
    EXPECT_EQ(models->front(), "m0");
}

TEST(ModelListTest, FailuresSayWhy) {
    const auto refused = readModelList({401, R"({"error":{"message":"bad key"}})", {}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::HttpStatus);
    EXPECT_EQ(refused.error().details().httpStatus, 401);
    // The text joins the status with the message found in the body.
    EXPECT_EQ(refused.error().text(), "status 401: bad key");

    // Not JSON, not an object, "data" that is not an array, and no "data" at all. With status 200
    // these are errors, unlike an empty "data" array, which reads as an empty list.
    for (const char* body : {"<html>", "[]", R"({"data":{}})", R"({"models":[]})"}) {
        SCOPED_TRACE(body);
        const auto bad = readModelList({200, body, {}});
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidReply);
    }
}

TEST(ModelListTest, CatalogueModelsComeFirst) {
    // "qwen-max" is in both lists and stays once, at its catalogue position; what the service adds
    // follows in its own order.
    EXPECT_EQ(mergeModels({"qwen-max", "qwen-plus"}, {"qwen-long", "qwen-max", "qwen-vl"}),
              (Models{"qwen-max", "qwen-plus", "qwen-long", "qwen-vl"}));
    EXPECT_EQ(mergeModels({}, {"llama3"}), Models{"llama3"});
}

TEST(ModelListTest, RequestCarriesTheKeyOnlyWhenThereIsOne) {
    const HttpRequest withKey = buildModelListRequest("http://127.0.0.1:1234/v1", "sk");
    EXPECT_EQ(withKey.method, "GET");
    EXPECT_EQ(withKey.url, "http://127.0.0.1:1234/v1/models");
    // The key's header must come first, not just be present.
    EXPECT_EQ(withKey.headers.front(),
              (std::pair<std::string, std::string>{"Authorization", "Bearer sk"}));
    const HttpRequest without = buildModelListRequest("http://127.0.0.1:1234/v1", "");
    // Other headers may be there, so the check goes by name and does not expect an empty list.
    for (const auto& [name, value] : without.headers) {
        EXPECT_NE(name, "Authorization");
    }
}

}  // namespace
}  // namespace velnarod::ai
