#include "config/config.h"

#include "config/config_json.h"
#include "config/provider_info.h"
#include "platform/files.h"
#include "platform/user_dirs.h"

#include <mutex>

namespace velnarod::config {

std::string getConfigDir() {
    if (auto dir = platform::userConfigDir()) {
        return platform::joinPath(*dir, "velnarod");
    }
    if (auto home = platform::userHomeDir()) {
        return platform::joinPath(*home, ".velnarod");
    }
    return ".velnarod";
}

std::string GetConfigFile() {
    return platform::joinPath(getConfigDir(), "config.json");
}

std::string getDefaultOutputDir() {
    if (auto home = platform::userHomeDir()) {
        return platform::joinPath(platform::joinPath(*home, "Documents"), "Velnarod");
    }
    return platform::joinPath(getConfigDir(), "output");
}

Config::Config(std::string configDir) : configDir_(std::move(configDir)) {
    Output.DefaultDir = getDefaultOutputDir();
}

std::string Config::GetConfigFile() const {
    if (configDir_.empty()) {
        return config::GetConfigFile();
    }
    return platform::joinPath(configDir_, "config.json");
}

Status Config::Load() {
    const std::string dir = configDir_.empty() ? getConfigDir() : configDir_;
    if (auto made = platform::makeDirectories(dir); !made) {
        return made;
    }
    auto text = platform::readFile(GetConfigFile());
    if (!text) {
        return {};
    }
    applyJson(*this, *text);
    return {};
}

Status Config::Save() const {
    // The temporary file is owner-only from the start: the file holds API keys.
    return platform::replaceFile(GetConfigFile(), serialize(*this), 0600);
}

void Config::SetLanguage(const std::string& language) {
    UI.Language = language;
    (void)Save();
}

void Config::SetCurrentProvider(const std::string& provider) {
    API.CurrentProvider = provider;
    (void)Save();
}

std::optional<ProviderConfig> Config::GetProviderConfig(const std::string& provider) const {
    const auto it = API.Providers.find(provider);
    if (it == API.Providers.end() || !it->second.Enabled) {
        return std::nullopt;
    }
    return it->second;
}

void Config::SaveProviderConfig(const std::string& provider, const std::string& apiKey,
                                const std::string& model, const std::string& apiBase) {
    std::string base = apiBase;
    if (base.empty()) {
        if (auto info = GetProviderInfo(provider)) {
            base = info->APIBase;
        }
    }
    API.Providers[provider] = ProviderConfig{true, apiKey, base, model};
    (void)Save();
}

std::vector<std::string> Config::GetEnabledProviders() const {
    std::vector<std::string> keys;
    for (const auto& [key, provider] : API.Providers) {  // std::map: already sorted
        if (provider.Enabled) {
            keys.push_back(key);
        }
    }
    return keys;
}

Result<Config*> NewConfig() {
    static std::once_flag once;
    static Config* instance = nullptr;
    static std::optional<Error> firstError;
    bool creator = false;
    std::call_once(once, [&] {
        creator = true;
        instance = new Config();  // lives until the process ends
        if (auto loaded = instance->Load(); !loaded) {
            firstError = loaded.error();
        }
    });
    if (creator && firstError) {
        return std::unexpected(*firstError);
    }
    return instance;
}

}  // namespace velnarod::config
