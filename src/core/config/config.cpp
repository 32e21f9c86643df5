/*
 * Holds the live settings and moves them to and from the storage as text. Load lays the stored
 * text over the defaults through applyJson; Save writes the whole instance through serialize, and
 * most setters are one changed field followed by Save. unreadableFile_ ties the two together: Load
 * sets it for text it could not use, and the next Save moves that file aside before writing. Load
 * therefore has to come before the first Save, which would otherwise replace a file not yet looked
 * at.
 */
#include "config/config.h"

#include "check/python_setup.h"
#include "config/config_json.h"
#include "config/provider_info.h"
#include "log.h"

#include <algorithm>
#include <ctime>

#include <fmt/chrono.h>

namespace velnarod::config {

Config::Config(std::unique_ptr<Storage> storage) : storage_(std::move(storage)) {
    // The parameter has been moved from by now, so the member is used; it must not be null.
    Output.DefaultDir = storage_->defaultOutputDir();
}

std::string Config::GetConfigFile() const {
    return storage_->location();
}

Status Config::Load() {
    if (auto made = storage_->prepare(); !made) {
        return made;
    }
    const std::optional<std::string> text = storage_->read();
    // No stored text counts as a first start: the defaults stay and Load succeeds.
    if (!text) {
        return {};
    }
    // An empty file holds nothing worth keeping.
    const bool blank = std::all_of(text->begin(), text->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    // "[]" is valid JSON but holds no members, so it is marked for keeping; a file of blanks is
    // not.
    unreadableFile_ = !applyJson(*this, *text) && !blank;
    return {};
}

Status Config::keepUnreadableFile() const {
    auto kept = storage_->setAside(
        fmt::format(".invalid-{:%Y%m%d-%H%M%S}", fmt::localtime(std::time(nullptr))));
    if (!kept) {
        return fail("failed to keep the unreadable configuration file", kept.error());
    }
    log::printf("The configuration file was not valid; it was kept as %s", *kept);
    // Cleared only after the rename worked, so a failed one is tried again at the next Save. The
    // flag is mutable because Save is const.
    unreadableFile_ = false;
    return {};
}

Status Config::Save() const {
    if (unreadableFile_) {
        if (auto kept = keepUnreadableFile(); !kept) {
            return kept;
        }
    }
    return storage_->write(serialize(*this));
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

Status Config::SetPythonPath(const std::string& interpreter) {
    Check.PythonPath = interpreter;
    return Save();
}

namespace {

Status setSecureUrl(std::string& field, const std::string& url) {
    // Empty is let through because it selects the default address. On a refusal the field is
    // untouched and the callers return before Save.
    if (!url.empty() && !check::isSecureUrl(url)) {
        return fail("not an https address: " + url);
    }
    field = url;
    return {};
}

}  // namespace

Status Config::SetPackageIndex(const std::string& url) {
    if (auto set = setSecureUrl(PythonSetup.PackageIndex, url); !set) {
        return set;
    }
    return Save();
}

Status Config::SetInstallerFolder(const std::string& url) {
    if (auto set = setSecureUrl(PythonSetup.InstallerFolder, url); !set) {
        return set;
    }
    return Save();
}

Status Config::SetDataScienceStarter(bool starter) {
    PythonSetup.DataScienceStarter = starter;
    return Save();
}

std::optional<ProviderConfig> Config::GetProviderConfig(const std::string& provider) const {
    const auto it = API.Providers.find(provider);
    // A disabled provider looks the same to the caller as an unknown one.
    if (it == API.Providers.end() || !it->second.Enabled) {
        return std::nullopt;
    }
    return it->second;
}

// Replaces the whole entry and enables it, so an empty key or model overwrites the old one. An
// empty base is filled from the provider's known address, or stays empty when there is none. The
// current provider does not change.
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

// Call it after Load, which rebuilds the provider table. A key for a provider without settings is
// dropped, a provider without a key in `keys` keeps its own, and nothing is saved.
void Config::SetStoredKeys(const std::map<std::string, std::string>& keys) {
    for (const auto& [provider, key] : keys) {
        if (const auto it = API.Providers.find(provider); it != API.Providers.end()) {
            it->second.APIKey = key;
        }
    }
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

}  // namespace velnarod::config
