#include "config/config.h"

#include "config/config_json.h"
#include "config/provider_info.h"
#include "log.h"
#include "platform/files.h"
#include "platform/user_dirs.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include <fmt/chrono.h>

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
    // An empty file holds nothing worth keeping.
    const bool blank = std::all_of(text->begin(), text->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    unreadableFile_ = !applyJson(*this, *text) && !blank;
    return {};
}

Status Config::keepUnreadableFile() const {
    const std::string file = GetConfigFile();
    const std::string stem =
        file + fmt::format(".invalid-{:%Y%m%d-%H%M%S}", fmt::localtime(std::time(nullptr)));
    auto kept = platform::useFreeName(
        stem, "", [&](const std::string& name) { return platform::renameNoReplace(file, name); });
    if (!kept) {
        return fail("failed to keep the unreadable configuration file", kept.error());
    }
    log::printf("The configuration file was not valid; it was kept as %s", *kept);
    unreadableFile_ = false;
    return {};
}

Status Config::Save() const {
    if (unreadableFile_) {
        if (auto kept = keepUnreadableFile(); !kept) {
            return kept;
        }
    }
    // The temporary file is owner-only from the start: the file holds API keys.
    return platform::replaceFile(GetConfigFile(), serialize(*this), 0600);
}

Status Config::SetLanguage(const std::string& language) {
    UI.Language = language;
    return Save();
}

Status Config::SetCurrentProvider(const std::string& provider) {
    API.CurrentProvider = provider;
    return Save();
}

void Config::SetRunConsent(bool consent) {
    Check.RunConsent = consent;
    (void)Save();
}

std::optional<ProviderConfig> Config::GetProviderConfig(const std::string& provider) const {
    const auto it = API.Providers.find(provider);
    if (it == API.Providers.end() || !it->second.Enabled) {
        return std::nullopt;
    }
    return it->second;
}

Status Config::SaveProviderConfig(const std::string& provider, const std::string& apiKey,
                                  const std::string& model, const std::string& apiBase) {
    std::string base = apiBase;
    if (base.empty()) {
        if (auto info = GetProviderInfo(provider)) {
            base = info->APIBase;
        }
    }
    API.Providers[provider] = ProviderConfig{true, apiKey, base, model};
    return Save();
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
