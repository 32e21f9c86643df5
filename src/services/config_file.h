#pragma once

#include "config/config.h"

#include <QString>

namespace velnarod::services {

// The configuration's "config.json": owner-only (it holds API keys), replaced
// in one step and then made durable with its folder, written through a
// symbolic link to the link's target, and an unreadable file set aside as
// "config.json.invalid-<time>" (only the newest five such copies are kept).
class ConfigFile : public config::Storage {
public:
    // In `folder`; empty means the user's configuration folder.
    explicit ConfigFile(const std::string& folder = {});

    std::string location() const override;
    std::string defaultOutputDir() const override;
    Status prepare() override;
    std::optional<std::string> read() const override;
    Status write(std::string_view text) override;
    Result<std::string> setAside(const std::string& suffix) override;

private:
    std::string folder_;
};

// A configuration kept in `folder`'s "config.json" (empty: the user's).
std::unique_ptr<config::Config> makeConfig(const std::string& folder = {});

// The process-wide configuration: created and loaded by the first call, which
// also reports a folder that cannot be created; later calls give the same one.
Result<config::Config*> NewConfig();

// How many "config.json.invalid-*" copies are kept.
inline constexpr int kKeptInvalidCopies = 5;

}  // namespace velnarod::services
