#include "config/provider_info.h"

#include <map>

namespace velnarod::config {
namespace {

const std::map<std::string, ProviderInfo, std::less<>>& catalogue() {
    static const std::map<std::string, ProviderInfo, std::less<>> providers = {
        {"openai", {"OpenAI", "https://api.openai.com/v1", {}, true, ""}},
        {"dashscope",
         {"BaiLian",
          "https://dashscope.aliyuncs.com/compatible-mode/v1",
          {"qwen-max", "qwen-plus", "qwen-turbo"},
          false,
          "qwen-max"}},
        {"bigmodel",
         {"ZhiPu",
          "https://open.bigmodel.cn/api/paas/v4",
          {"glm-4", "glm-4-flash", "glm-3-turbo"},
          false,
          "glm-4"}},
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

}  // namespace velnarod::config
