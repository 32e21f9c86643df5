#pragma once

#include "error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// The one place other than the file that keeps the API keys.
inline constexpr std::string_view kSystemKeyStore = "system";

struct APIConfig {
    std::string CurrentProvider;
    std::map<std::string, ProviderConfig> Providers;  // by provider key
    // Empty: the file holds the keys. kSystemKeyStore: the system's secret
    // store does, and the file holds empty ones; written only then, so that a
    // file that never used the store stays as older versions wrote it.
    std::string KeyStore;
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
    // The most memory the kernel of a check may hold; a cell that needs more
    // fails instead of slowing the whole computer down. 0: no limit.
    std::int64_t MemoryLimitMiB = 4096;
    // The interpreter the user chose for the preview and the check; empty:
    // the program picks the first usable one it finds.
    std::string PythonPath;
};

// Setting up a Python with Jupyter for the program. Written only once
// something differs from the defaults, like Check.
struct PythonSetupConfig {
    // Where pip gets packages: an https URL of a "simple" index; empty: PyPI.
    std::string PackageIndex;
    // The https folder the Windows installer is downloaded from; empty:
    // python.org's. The file must still be the pinned one.
    std::string InstallerFolder;
    // Also install the usual data-science packages with Jupyter.
    bool DataScienceStarter = true;

    bool operator==(const PythonSetupConfig&) const = default;
};

// Where the configuration's text is kept. The core only turns text into
// settings and back; services::ConfigFile keeps the text in "config.json".
class Storage {
public:
    virtual ~Storage() = default;

    // The file's path, for messages and tests.
    virtual std::string location() const = 0;
    // The output folder a fresh configuration names.
    virtual std::string defaultOutputDir() const = 0;
    // Makes the folder the file lives in.
    virtual Status prepare() = 0;
    // The stored text; nothing when there is none or it cannot be read.
    virtual std::optional<std::string> read() const = 0;
    // Replaces the stored text in one step.
    virtual Status write(std::string_view text) = 0;
    // Renames the stored file to its name plus `suffix` (plus "_2", "_3", ...
    // when that is taken), never replacing anything; gives the new path.
    virtual Result<std::string> setAside(const std::string& suffix) = 0;
};

// The user's configuration, kept as "config.json" in the configuration folder.
// One instance lives for the whole process (services::NewConfig); the setters
// write the file at once.
//
// Only API, UI.Language, UI.WindowWidth, UI.WindowHeight, Check and PythonSetup steer the
// program. Version, Output (DefaultDir, FilenameFormat), UI.Theme and
// UI.WindowPositionX/Y are read and written back unchanged, so that a file
// keeps what it held; nothing else reads them.
class Config {
public:
    // An instance holding the defaults, kept in `storage`.
    explicit Config(std::unique_ptr<Storage> storage);

    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    std::string Version = "1.0.0";
    APIConfig API;
    OutputConfig Output;
    UIConfig UI;
    CheckConfig Check;
    PythonSetupConfig PythonSetup;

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

    // The keys are kept in the system's secret store; the file's keys are
    // written empty, and the keys come from the store after Load.
    bool KeysInSystemStore() const { return API.KeyStore == kSystemKeyStore; }
    // The keys read from the store, by provider key, over the settings.
    void SetStoredKeys(const std::map<std::string, std::string>& keys);

    bool GetRunConsent() const { return Check.RunConsent; }
    void SetRunConsent(bool consent);

    std::string GetPythonPath() const { return Check.PythonPath; }
    Status SetPythonPath(const std::string& interpreter);
    // An address that is neither empty nor an https URL is refused, and the
    // setting keeps what it had.
    Status SetPackageIndex(const std::string& url);
    Status SetInstallerFolder(const std::string& url);
    Status SetDataScienceStarter(bool starter);

    // Keys of the enabled providers, sorted.
    std::vector<std::string> GetEnabledProviders() const;

private:
    Status keepUnreadableFile() const;

    std::unique_ptr<Storage> storage_;
    mutable bool unreadableFile_ = false;  // Load found a file it could not read as settings
};

}  // namespace velnarod::config
