#pragma once

#include "config/config.h"
#include "error.h"

#include <string>
#include <string_view>
#include <vector>

namespace velnarod::startup {

// What the start-up asks of the system. The core makes the decisions; the
// services answer these (services::StartupHost), so that the core itself
// does no I/O.
class Host {
public:
    virtual ~Host() = default;

    // The variable's value; empty when it is not set.
    virtual std::string getEnv(std::string_view name) const = 0;
    // For this process and every child started afterwards.
    virtual void setEnv(std::string_view name, std::string_view value) = 0;
    // The full path of the running program.
    virtual Result<std::string> executablePath() const = 0;
    virtual bool exists(const std::string& path) const = 0;
    // Starts the program with this process's environment and waits for it
    // however long it takes; standard input on the null device when
    // `nullInput`, else ours, and our standard output and error. A start
    // failure, or an end other than status 0 ("exit status 3"), is an error.
    virtual Status runToSuccess(const std::string& program, const std::vector<std::string>& args,
                                bool nullInput) = 0;
    // runToSuccess for Python, with standard input on the null device and a
    // fresh private working folder (removed afterwards) instead of ours.
    virtual Status runPython(const std::string& interpreter,
                             const std::vector<std::string>& args) = 0;
    // Every installed font file, in the order the folders are searched.
    virtual std::vector<std::string> installedFontFiles() const = 0;
    // The catalogue language the user's locale names ("zh_CN", "en_US"), or
    // empty for an unknown or unreadable locale.
    virtual std::string systemLanguage() const = 0;
    // From now on the log also goes to the user's log file.
    virtual void startLogFile() = 0;
    // The process's configuration, loaded on the first call.
    virtual Result<config::Config*> loadConfig() = 0;
};

}  // namespace velnarod::startup
