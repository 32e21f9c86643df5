/*
 * Maps the settings to JSON text and back. Reading is driven by tables: each Member pairs a name
 * in the file with a function bound to the field it fills, applyObject looks up each key it meets,
 * and a nested record is a member whose function calls applyObject again. The field readers ignore
 * a value of the wrong type, so one bad member does not spoil the rest. Writing is spelled out in
 * serialize, so a new setting must be added on both sides under the same name.
 */
#include "config/config_json.h"

#include "ascii.h"
#include "check/python_setup.h"
#include "config/config.h"
#include "json_writer.h"

#include <functional>
#include <limits>
#include <utility>

namespace velnarod::config {
namespace {

using json::Value;

// One member of a record: its file name and how a value is stored into it.
struct Member {
    const char* name;
    // Holds a reference to the field, so a table must not outlive the record it fills.
    std::function<void(const Value&)> apply;
};

// The first pass lets an exact name win over one that differs only in case, whatever their order
// in the table; the second accepts "Model" for "model". The result points into `members`, and
// nullptr means the key is unknown.
const Member* findMember(const std::vector<Member>& members, const std::string& key) {
    for (const Member& m : members) {
        if (key == m.name) {
            return &m;
        }
    }
    for (const Member& m : members) {
        if (asciiEqualFold(key, m.name)) {
            return &m;
        }
    }
    return nullptr;
}

// Members are applied in file order, so a later duplicate wins.
void applyObject(const Value& v, const std::vector<Member>& members) {
    if (!v.is_object()) {
        return;  // wrong type or null: the record keeps what it had
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
        // Unknown keys are skipped, and since serialize writes only what the struct holds, they
        // are gone from the file after the next save.
        if (const Member* m = findMember(members, it.key())) {
            m->apply(it.value());
        }
    }
}

auto text(std::string& field) {
    // Capturing the reference parameter binds to the caller's field itself, so the function still
    // works after text has returned. The other field readers rely on the same.
    return [&field](const Value& v) {
        if (v.is_string()) {
            field = v.get<std::string>();
        }
    };
}

auto flag(bool& field) {
    return [&field](const Value& v) {
        if (v.is_boolean()) {
            field = v.get<bool>();
        }
    };
}

auto integer(std::int64_t& field) {
    return [&field](const Value& v) {
        // The parser stores numbers from 0 up as unsigned, and is_number_integer is true for both
        // kinds, hence the second test: -5 goes this way, 1200 the other. 9223372036854775808 is
        // one too large for the field and is ignored, as is 1200.0, a floating-point value.
        if (v.is_number_integer() && !v.is_number_unsigned()) {
            field = v.get<std::int64_t>();
        } else if (v.is_number_unsigned() &&
                   v.get<std::uint64_t>() <=
                       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            field = static_cast<std::int64_t>(v.get<std::uint64_t>());
        }
    };
}

// Only the one store there is: any other value leaves the keys in the file.
auto keyStore(std::string& field) {
    return [&field](const Value& v) {
        if (v.is_string() && v.get<std::string>() == kSystemKeyStore) {
            field = kSystemKeyStore;
        }
    };
}

// An address that is not https is left out: the setting keeps its default.
auto secureUrl(std::string& field) {
    return [&field](const Value& v) {
        // isSecureUrl also refuses an empty string, which changes nothing here because empty is
        // already the default.
        if (v.is_string() && check::isSecureUrl(v.get<std::string>())) {
            field = v.get<std::string>();
        }
    };
}

// Starts from a fresh record, so members the file leaves out get their defaults. An entry that is
// not an object becomes a disabled provider with empty fields.
ProviderConfig readProvider(const Value& v) {
    ProviderConfig p;
    applyObject(v, {{"enabled", flag(p.Enabled)},
                    {"api_key", text(p.APIKey)},
                    {"api_base", text(p.APIBase)},
                    {"model", text(p.Model)}});
    return p;
}

auto providers(std::map<std::string, ProviderConfig>& table) {
    return [&table](const Value& v) {
        // null empties the table, while any other value that is not an object leaves it alone.
        if (v.is_null()) {
            table.clear();
            return;
        }
        if (!v.is_object()) {
            return;
        }
        // The file's table replaces the old one instead of merging with it. Provider keys are
        // taken exactly as written, without the case folding used for member names.
        table.clear();
        for (auto it = v.begin(); it != v.end(); ++it) {
            table[it.key()] = readProvider(it.value());
        }
    };
}

// With the keys in the system's store, the file's stay empty.
Value providerJson(const ProviderConfig& p, bool keyInStore) {
    Value v = Value::object();
    v["enabled"] = p.Enabled;
    // Only the written text loses the key; the one in memory stays usable.
    v["api_key"] = keyInStore ? std::string() : p.APIKey;
    v["api_base"] = p.APIBase;
    v["model"] = p.Model;
    return v;
}

}  // namespace

// False means the text was no JSON object, and then cfg is untouched; Config::Load uses that to
// keep the file. An object gives true even when none of its members could be used.
bool applyJson(Config& cfg, const std::string& input) {
    Value doc = Value::parse(input, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) {
        return false;  // not JSON, or a value that holds no members
    }
    // Turns a table into a member function for a nested record. The table is copied into the
    // closure because the vector passed in is a temporary. The callers name std::vector<Member>
    // because an auto parameter cannot deduce a type from bare braces.
    auto object = [](auto members) {
        return [members](const Value& v) {
            applyObject(v, members);
        };
    };
    // Sections and members the file lacks keep their values: {"ui": {"theme": "dark"}} changes one
    // field.
    applyObject(
        doc,
        {
            {"version", text(cfg.Version)},
            {"api", object(std::vector<Member>{{"current_provider", text(cfg.API.CurrentProvider)},
                                               {"providers", providers(cfg.API.Providers)},
                                               {"key_store", keyStore(cfg.API.KeyStore)}})},
            {"output",
             object(std::vector<Member>{{"default_dir", text(cfg.Output.DefaultDir)},
                                        {"filename_pattern", text(cfg.Output.FilenameFormat)}})},
            {"ui",
             object(std::vector<Member>{{"theme", text(cfg.UI.Theme)},
                                        {"language", text(cfg.UI.Language)},
                                        {"window_width", integer(cfg.UI.WindowWidth)},
                                        {"window_height", integer(cfg.UI.WindowHeight)},
                                        {"window_position_x", integer(cfg.UI.WindowPositionX)},
                                        {"window_position_y", integer(cfg.UI.WindowPositionY)}})},
            {"check",
             object(std::vector<Member>{{"run_consent", flag(cfg.Check.RunConsent)},
                                        {"memory_limit_mib", integer(cfg.Check.MemoryLimitMiB)},
                                        {"python_path", text(cfg.Check.PythonPath)}})},
            {"python_setup",
             object(std::vector<Member>{
                 {"package_index", secureUrl(cfg.PythonSetup.PackageIndex)},
                 {"installer_folder", secureUrl(cfg.PythonSetup.InstallerFolder)},
                 {"data_science_starter", flag(cfg.PythonSetup.DataScienceStarter)}})},
        });
    return true;
}

std::string serialize(const Config& cfg) {
    Value providers = Value::object();
    for (const auto& [key, p] : cfg.API.Providers) {  // ascending byte order
        providers[key] = providerJson(p, cfg.KeysInSystemStore());
    }
    Value doc = Value::object();
    doc["version"] = cfg.Version;
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    doc["api"] = {{"current_provider", cfg.API.CurrentProvider}, {"providers", providers}};
    // Must follow the assignment above, which replaces the whole "api" object and would drop the
    // member again.
    if (cfg.KeysInSystemStore()) {
        doc["api"]["key_store"] = cfg.API.KeyStore;
    }
    doc["output"] = {{"default_dir", cfg.Output.DefaultDir},
                     {"filename_pattern", cfg.Output.FilenameFormat}};
    doc["ui"] = {{"theme", cfg.UI.Theme},
                 {"language", cfg.GetLanguage()},
                 {"window_width", cfg.UI.WindowWidth},
                 {"window_height", cfg.UI.WindowHeight},
                 {"window_position_x", cfg.UI.WindowPositionX},
                 {"window_position_y", cfg.UI.WindowPositionY}};
    // A fresh record supplies the defaults to compare with. The first doc["check"][...] creates
    // the section, so with no difference it does not appear at all. A limit of 4096 is left out, 0
    // is written. Changing a default in the struct therefore also changes what files without the
    // member mean.
    const CheckConfig defaults;
    if (cfg.Check.RunConsent != defaults.RunConsent) {
        doc["check"]["run_consent"] = cfg.Check.RunConsent;
    }
    if (cfg.Check.MemoryLimitMiB != defaults.MemoryLimitMiB) {
        doc["check"]["memory_limit_mib"] = cfg.Check.MemoryLimitMiB;
    }
    if (cfg.Check.PythonPath != defaults.PythonPath) {
        doc["check"]["python_path"] = cfg.Check.PythonPath;
    }
    const PythonSetupConfig setup;
    if (cfg.PythonSetup.PackageIndex != setup.PackageIndex) {
        doc["python_setup"]["package_index"] = cfg.PythonSetup.PackageIndex;
    }
    if (cfg.PythonSetup.InstallerFolder != setup.InstallerFolder) {
        doc["python_setup"]["installer_folder"] = cfg.PythonSetup.InstallerFolder;
    }
    // The default is true, so this member is written only as false.
    if (cfg.PythonSetup.DataScienceStarter != setup.DataScienceStarter) {
        doc["python_setup"]["data_science_starter"] = cfg.PythonSetup.DataScienceStarter;
    }
    return json::write(doc);
}

}  // namespace velnarod::config
