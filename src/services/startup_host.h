#pragma once

#include "startup/host.h"

namespace velnarod::services {

// The start-up's answers from the system. It runs before any Qt application
// object exists: nothing here needs one.
class StartupHost : public startup::Host {
public:
    std::string getEnv(std::string_view name) const override;
    void setEnv(std::string_view name, std::string_view value) override;
    Result<std::string> executablePath() const override;
    bool exists(const std::string& path) const override;
    Status runToSuccess(const std::string& program, const std::vector<std::string>& args,
                        bool nullInput) override;
    Status runPython(const std::string& interpreter, const std::vector<std::string>& args) override;
    std::vector<std::string> installedFontFiles() const override;
    std::string systemLanguage() const override;
    void startLogFile() override;
    Result<config::Config*> loadConfig() override;
};

}  // namespace velnarod::services
