#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnarod::config {

// One built-in AI provider.
struct ProviderInfo {
    std::string Name;
    std::string APIBase;  // without a trailing "/"
    std::vector<std::string> Models;
    bool CustomModel = false;  // the model name is typed freely; Models is unused
    std::string DefaultModel;
};

// A copy of the built-in entry for a provider key ("openai", "dashscope",
// "bigmodel"; exact match), or nothing.
std::optional<ProviderInfo> GetProviderInfo(std::string_view key);

}  // namespace velnarod::config
