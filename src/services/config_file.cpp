#include "config_file.h"

#include "files.h"
#include "qt_text.h"
#include "user_dirs.h"

#include <algorithm>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velnarod::services {
namespace {

// Removes all but the newest kKeptInvalidCopies of the set-aside copies; their
// names end in the time they were set aside, so the name orders them.
void pruneInvalidCopies(const QString& file) {
    const QFileInfo info(file);
    QDir folder = info.absoluteDir();
    QStringList copies = folder.entryList({info.fileName() + ".invalid-*"}, QDir::Files,
                                          QDir::Name | QDir::Reversed);
    for (qsizetype i = kKeptInvalidCopies; i < copies.size(); ++i) {
        folder.remove(copies[i]);  // best effort: one that stays is only clutter
    }
}

}  // namespace

ConfigFile::ConfigFile(const std::string& folder) : folder_(folder) {}

std::string ConfigFile::location() const {
    return folder_.empty() ? configFile() : joinPath(folder_, "config.json");
}

std::string ConfigFile::defaultOutputDir() const {
    return services::defaultOutputDir();
}

Status ConfigFile::prepare() {
    return makeFolder(toQ(folder_.empty() ? configDir() : folder_));
}

std::optional<std::string> ConfigFile::read() const {
    auto text = readFile(toQ(location()));
    if (!text) {
        return std::nullopt;
    }
    return std::move(*text);
}

Status ConfigFile::write(std::string_view text) {
    const QString file = toQ(location());
    // The temporary file is owner-only from the start: the file holds API keys.
    if (auto replaced = replaceFile(file, text, kOwnerOnly); !replaced) {
        return replaced;
    }
    removeStaleTemporaries(file);
    // The rename is only durable once the folder that names the file is.
    return syncFolder(QFileInfo(QFileInfo(file).canonicalFilePath()).absolutePath());
}

Result<std::string> ConfigFile::setAside(const std::string& suffix) {
    const QString file = toQ(location());
    auto kept = useFreeName(file + toQ(suffix), {}, [&](const QString& name) -> Result<bool> {
        QFile current(file);
        if (current.rename(name)) {
            return true;
        }
        if (QFileInfo::exists(name)) {
            return false;
        }
        return fail("rename " + location() + ": " + current.errorString().toStdString());
    });
    if (!kept) {
        return std::unexpected(kept.error());
    }
    pruneInvalidCopies(file);
    return kept->toStdString();
}

std::unique_ptr<config::Config> makeConfig(const std::string& folder) {
    return std::make_unique<config::Config>(std::make_unique<ConfigFile>(folder));
}

Result<config::Config*> NewConfig() {
    static std::once_flag once;
    static config::Config* instance = nullptr;
    static std::optional<Error> firstError;
    bool creator = false;
    std::call_once(once, [&] {
        creator = true;
        instance = makeConfig().release();  // lives until the process ends
        if (auto loaded = instance->Load(); !loaded) {
            firstError = loaded.error();
        }
    });
    if (creator && firstError) {
        return std::unexpected(*firstError);
    }
    return instance;
}

}  // namespace velnarod::services
