#include "history_store.h"

#include "files.h"
#include "qt_text.h"

#include <algorithm>
#include <tuple>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace velnarod::services {
namespace {

const QString kIndexName = toQ(history::kIndexFileName);

// A folder name from the caller must be one name under the root, never a path.
bool plainName(const QString& name) {
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(u':');
}

Error ioError(const std::string& what, const QString& path) {
    return Error(ErrorKind::Io, what + " " + QDir::toNativeSeparators(path).toStdString());
}

// The notebooks in the folder that the index does not name: written just
// before a crash, or named by an entry that could not be read.
void addUnindexed(const QDir& dir, history::ProjectIndex& index) {
    const QStringList files = dir.entryList({QStringLiteral("v*.ipynb")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const std::string file = name.toStdString();
        const bool known = std::any_of(index.versions.begin(), index.versions.end(),
                                       [&](const history::Version& v) { return v.file == file; });
        if (!known && history::isVersionFile(file)) {
            history::Version found;
            found.file = file;
            found.damaged = true;
            index.versions.push_back(std::move(found));
        }
    }
}

std::string newestOf(const history::ProjectIndex& index, const QDir& dir) {
    std::string newest;
    for (const history::Version& v : index.versions) {
        newest = std::max(newest, v.created);
    }
    if (newest.empty()) {
        newest = QFileInfo(dir.path()).lastModified().toUTC().toString(Qt::ISODate).toStdString();
    }
    return newest;
}

Status toTrash(const QString& path) {
    if (QFile::moveToTrash(path)) {
        return {};
    }
    const QFileInfo info(path);
    const bool removed = info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
    return removed ? Status{} : std::unexpected(ioError("cannot remove", path));
}

}  // namespace

HistoryStore::HistoryStore(QString root) : root_(std::move(root)) {}

QString HistoryStore::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/history");
}

Result<KeptProject> HistoryStore::read(const QString& folder) const {
    const QDir dir(root_ + u'/' + folder);
    KeptProject project;
    project.folder = folder;
    const QString indexPath = dir.filePath(kIndexName);
    const bool hasIndex = QFileInfo::exists(indexPath);
    auto text = hasIndex ? readFile(indexPath) : Result<std::string>(std::string());
    auto index = text ? history::parseProjectIndex(*text)
                      : Result<history::ProjectIndex>(std::unexpected(text.error()));
    if (index) {
        project.index = std::move(*index);
    } else {
        project.indexDamaged = true;
    }
    if (project.index.project.empty()) {
        project.index.project = folder.toStdString();
    }
    addUnindexed(dir, project.index);
    if (!hasIndex && project.index.versions.empty()) {
        return std::unexpected(ioError("not a project folder:", dir.path()));
    }
    project.newest = newestOf(project.index, dir);
    project.changed = QFileInfo(indexPath).lastModified().toMSecsSinceEpoch();
    return project;
}

std::vector<KeptProject> HistoryStore::projects() const {
    std::vector<KeptProject> all;
    const QStringList folders = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        if (auto project = read(folder)) {
            all.push_back(std::move(*project));
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const KeptProject& a, const KeptProject& b) {
        return std::tie(a.newest, a.changed) > std::tie(b.newest, b.changed);
    });
    return all;
}

QString HistoryStore::folderFor(std::string_view project,
                                const std::vector<KeptProject>& all) const {
    std::vector<std::string> taken;
    for (const KeptProject& kept : all) {
        if (kept.index.project == project && !kept.indexDamaged) {
            return kept.folder;
        }
        taken.push_back(kept.folder.toStdString());
    }
    // Folders that are not projects still hold their names.
    for (const QString& name : QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        taken.push_back(name.toStdString());
    }
    return toQ(history::projectFolderName(project, taken));
}

Status HistoryStore::writeIndex(const QString& folder, const history::ProjectIndex& index) const {
    return replaceFile(root_ + u'/' + folder + u'/' + kIndexName, history::writeProjectIndex(index),
                       kOwnerOnly);
}

Result<KeptVersion> HistoryStore::add(std::string_view project, std::string_view notebookJson,
                                      history::Version version) const {
    std::vector<KeptProject> all = projects();
    const QString folder = folderFor(project, all);
    if (!QDir().mkpath(root_ + u'/' + folder)) {
        return std::unexpected(ioError("cannot create", root_ + u'/' + folder));
    }
    const auto kept = std::find_if(all.begin(), all.end(),
                                   [&](const KeptProject& p) { return p.folder == folder; });
    history::ProjectIndex index =
        kept != all.end() ? std::move(kept->index) : history::ProjectIndex{};
    index.project = std::string(project);
    return write(folder, std::move(index), notebookJson, std::move(version));
}

Result<KeptVersion> HistoryStore::addTo(const QString& folder, std::string_view notebookJson,
                                        history::Version version) const {
    auto kept = project(folder);
    if (!kept) {
        return std::unexpected(kept.error());
    }
    return write(folder, std::move(kept->index), notebookJson, std::move(version));
}

Result<KeptVersion> HistoryStore::write(const QString& folder, history::ProjectIndex index,
                                        std::string_view notebookJson,
                                        history::Version version) const {
    version.file = history::nextVersionFile(index);
    version.damaged = false;
    const QString path = root_ + u'/' + folder + u'/' + toQ(version.file);
    if (auto saved = replaceFile(path, notebookJson, kOwnerOnly); !saved) {
        return std::unexpected(saved.error());
    }
    index.versions.push_back(version);
    if (auto written = writeIndex(folder, index); !written) {
        return std::unexpected(written.error());
    }
    return KeptVersion{folder, std::move(version)};
}

Result<KeptProject> HistoryStore::project(const QString& folder) const {
    if (!plainName(folder)) {
        return std::unexpected(Error(ErrorKind::Io, "not a kept project"));
    }
    return read(folder);
}

Result<std::string> HistoryStore::notebook(const QString& folder, std::string_view file) const {
    if (!plainName(folder) || !history::isVersionFile(file)) {
        return std::unexpected(Error(ErrorKind::Io, "not a kept notebook"));
    }
    return readFile(root_ + u'/' + folder + u'/' + toQ(file));
}

template <typename Change>
Status HistoryStore::update(const QString& folder, Change change) const {
    auto kept = project(folder);
    if (!kept) {
        return std::unexpected(kept.error());
    }
    if (auto changed = change(kept->index); !changed) {
        return changed;
    }
    return writeIndex(folder, kept->index);
}

Status HistoryStore::rename(const QString& folder, std::string_view project) const {
    return update(folder, [&](history::ProjectIndex& index) -> Status {
        index.project = std::string(project);
        return {};
    });
}

Status HistoryStore::setCheck(const QString& folder, std::string_view file,
                              history::CheckState check) const {
    return update(folder, [&](history::ProjectIndex& index) -> Status {
        for (history::Version& v : index.versions) {
            if (v.file == file) {
                v.check = check;
                return {};
            }
        }
        return std::unexpected(Error(ErrorKind::Io, "no such version: " + std::string(file)));
    });
}

Status HistoryStore::removeVersion(const QString& folder, std::string_view file) const {
    if (!history::isVersionFile(file)) {
        return std::unexpected(Error(ErrorKind::Io, "not a kept notebook"));
    }
    return update(folder, [&](history::ProjectIndex& index) -> Status {
        const QString path = root_ + u'/' + folder + u'/' + toQ(file);
        if (QFileInfo::exists(path)) {
            if (auto gone = toTrash(path); !gone) {
                return gone;
            }
        }
        std::erase_if(index.versions, [&](const history::Version& v) { return v.file == file; });
        return {};
    });
}

Status HistoryStore::removeProject(const QString& folder) const {
    if (!plainName(folder) || !read(folder)) {
        return std::unexpected(Error(ErrorKind::Io, "not a kept project"));
    }
    return toTrash(root_ + u'/' + folder);
}

}  // namespace velnarod::services
