/*
 * Keeps the table of built-in AI providers and answers look-ups in it by exact key:
 * GetProviderInfo hands out a copy of an entry, keyOptional reads one flag, and both go through
 * the same catalogue.
 */
#include "config/provider_info.h"

#include <map>

namespace velnarod::config {
namespace {

// Built on the first call and shared from then on. std::less<> lets find take a string_view as it
// is, without building a std::string for each look-up.
const std::map<std::string, ProviderInfo, std::less<>>& catalogue() {
    static const std::map<std::string, ProviderInfo, std::less<>> providers = {
        {"openai", {"OpenAI", "https://api.openai.com/v1", {}, true, "", false, {}}},
        {"dashscope",
         {"BaiLian",
          "https://dashscope.aliyuncs.com/compatible-mode/v1",
          {"qwen-max", "qwen-plus", "qwen-turbo"},
          false,
          "qwen-max",
          false,
          {}}},
        {"bigmodel",
         {"ZhiPu",
          "https://open.bigmodel.cn/api/paas/v4",
          {"glm-4", "glm-4-flash", "glm-3-turbo"},
          false,
          "glm-4",
          false,
          {}}},
        // Any server on this computer that speaks the OpenAI API; its models
        // are whatever it lists.
        {"local",
         {"Local",
          "http://127.0.0.1:11434/v1",
          {},
          true,
          "",
          true,
          {{"Ollama", "http://127.0.0.1:11434/v1"},
           {"LM Studio", "http://127.0.0.1:1234/v1"},
           {"llama.cpp server", "http://127.0.0.1:8080/v1"}}}},
    };
    return providers;
}

}  // namespace

std::optional<ProviderInfo> GetProviderInfo(std::string_view key) {
    const auto& providers = catalogue();
    const auto it = providers.find(key);
    if (it == providers.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool keyOptional(std::string_view key) {
    const auto& providers = catalogue();
    const auto it = providers.find(key);
    // An unknown provider counts as needing a key. The end test must come first, as there is no
    // entry to read in that case.
    return it != providers.end() && it->second.KeyOptional;
}

}  // namespace velnarod::config
