#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velnarod::config {

// One built-in AI provider.
struct ProviderInfo {
    std::string Name;
    std::string APIBase;  // without a trailing "/"
    std::vector<std::string> Models;
    bool CustomModel = false;  // the model name is typed freely; Models is unused
    std::string DefaultModel;
    // A server on this computer may take no key; an empty key then sends none.
    bool KeyOptional = false;
    // Base URLs offered for choice besides APIBase: label and URL.
    std::vector<std::pair<std::string, std::string>> SuggestedBases;
};

// A copy of the built-in entry for a provider key ("openai", "dashscope",
// "bigmodel", "local"; exact match), or nothing.
std::optional<ProviderInfo> GetProviderInfo(std::string_view key);

// Whether the provider may be used without a key.
bool keyOptional(std::string_view key);

}  // namespace velnarod::config
