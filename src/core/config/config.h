#pragma once

#include "error.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velnarod::config {

// One provider's settings.
struct ProviderConfig {
    bool Enabled = false;
    std::string APIKey;
    std::string APIBase;
    std::string Model;

    bool operator==(const ProviderConfig&) const = default;
};

struct APIConfig {
    std::string CurrentProvider;
    std::map<std::string, ProviderConfig> Providers;  // by provider key
};

struct OutputConfig {
    std::string DefaultDir;
    std::string FilenameFormat = "{project_name}_{timestamp}.ipynb";
};

struct UIConfig {
    std::string Theme = "light";
    std::string Language = "zh_CN";  // read and written through Config::GetLanguage/SetLanguage
    std::int64_t WindowWidth = 1200;
    std::int64_t WindowHeight = 800;
    std::int64_t WindowPositionX = 100;
    std::int64_t WindowPositionY = 100;
};

// Running a notebook to check it. Written only once something differs from
// the defaults, so a file that never saw a check stays as older versions wrote
// it; older versions ignore the member.
struct CheckConfig {
    // The user agreed that checking runs the notebook's code on this computer.
    bool RunConsent = false;
};

// The user's configuration, kept as "config.json" in the configuration folder.
// One instance lives for the whole process (NewConfig); the setters write the
// file at once.
//
// Only API, UI.Language, UI.WindowWidth, UI.WindowHeight and Check steer the
// program. Version, Output (DefaultDir, FilenameFormat), UI.Theme and
// UI.WindowPositionX/Y are read and written back unchanged, so that a file
// keeps what it held; nothing else reads them.
class Config {
public:
    // An instance holding the defaults. With a folder, the instance uses that
    // folder instead of the user's configuration folder (tests use this).
    explicit Config(std::string configDir = {});

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    std::string Version = "1.0.0";
    APIConfig API;
    OutputConfig Output;
    UIConfig UI;
    CheckConfig Check;

    // Creates the folder, then reads the file over the defaults. Only a folder
    // that cannot be created is reported; an unreadable or broken file leaves
    // the defaults.
    Status Load();

    std::string GetConfigFile() const;
    // A file that Load found but could not make sense of is first renamed to
    // "config.json.invalid-YYYYMMDD-HHMMSS" beside it (and logged), so that
    // the keys it may hold are not overwritten; when that fails, nothing is
    // written and the error says so.
    Status Save() const;

    std::string GetLanguage() const { return UI.Language; }

    // The setters change the instance, then save. The change stays in effect
    // when the save fails; the failure is handed back for the user to see.
    Status SetLanguage(const std::string& language);

    std::string GetCurrentProvider() const { return API.CurrentProvider; }
    Status SetCurrentProvider(const std::string& provider);

    // A copy of an enabled provider's settings, or nothing.
    std::optional<ProviderConfig> GetProviderConfig(const std::string& provider) const;
    Status SaveProviderConfig(const std::string& provider, const std::string& apiKey,
                              const std::string& model, const std::string& apiBase);

    bool GetRunConsent() const { return Check.RunConsent; }
    void SetRunConsent(bool consent);

    // Keys of the enabled providers, sorted.
    std::vector<std::string> GetEnabledProviders() const;

private:
    Status keepUnreadableFile() const;

    std::string configDir_;
    mutable bool unreadableFile_ = false;  // Load found a file it could not read as settings
};

// The process-wide instance: created and loaded by the first call, which also
// reports a folder that cannot be created; later calls give the same instance.
Result<Config*> NewConfig();

// The user's configuration folder joined with "velnarod" (see the fall-backs
// in the source), and its "config.json".
std::string getConfigDir();
std::string GetConfigFile();
std::string getDefaultOutputDir();

}  // namespace velnarod::config
