#include "history_store.h"

#include "files.h"
#include "log.h"
#include "qt_text.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <tuple>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace velnarod::services {
namespace {

const QString kIndexName = toQ(history::kIndexFileName);
const QString kPromptsName = toQ(history::kPromptsFileName);

// Changes are read, edited and written back whole: two at once would lose
// one. The program changes the history from its interface thread only, but a
// store may be used from any thread; every store shares this one lock.
std::mutex& changeLock() {
    static std::mutex lock;
    return lock;
}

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

std::string projectNameOf(const history::ProjectIndex& index, const QString& folder) {
    return index.project.empty() ? folder.toStdString() : index.project;
}

// The project whose index this is; nothing when there is no index there that
// can be read.
std::optional<ProjectFolders::Named> namedIn(const QString& root, const QString& folder) {
    const QFileInfo info(root + u'/' + folder + u'/' + kIndexName);
    if (!info.isFile()) {
        return std::nullopt;
    }
    const auto text = readFile(info.filePath());
    const auto index = text ? history::parseProjectIndex(*text)
                            : Result<history::ProjectIndex>(std::unexpected(text.error()));
    if (!index) {
        return std::nullopt;
    }
    return ProjectFolders::Named{projectNameOf(*index, folder),
                                 info.lastModified().toMSecsSinceEpoch()};
}

// The folder whose index changed last; nothing when two did in the same
// millisecond, which the full reading orders by name.
std::optional<QString> latestOf(const ProjectFolders::Folders& folders) {
    std::optional<QString> latest;
    qint64 latestChanged = -1;
    bool tied = false;
    for (const auto& [folder, named] : folders) {
        if (named.changed > latestChanged) {
            latest = folder;
            latestChanged = named.changed;
            tied = false;
        } else if (named.changed == latestChanged) {
            tied = true;
        }
    }
    return tied ? std::nullopt : latest;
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

HistoryStore::HistoryStore(QString root)
    : root_(std::move(root)), folders_(ProjectFolders::of(root_)) {}

QString HistoryStore::defaultRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/history");
}

Result<KeptProject> HistoryStore::read(const QString& folder, Detail detail) const {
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
        if (detail == Detail::WithPrompts) {
            readPromptsInto(dir, project.index);
        }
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
        if (auto project = read(folder, Detail::Listing)) {
            all.push_back(std::move(*project));
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const KeptProject& a, const KeptProject& b) {
        return std::tie(a.newest, a.changed) > std::tie(b.newest, b.changed);
    });
    return all;
}

// A prompts file that cannot be read leaves the prompts unknown; the listing
// never needed them.
void HistoryStore::readPromptsInto(const QDir& dir, history::ProjectIndex& index) const {
    const QString path = dir.filePath(kPromptsName);
    if (!QFileInfo::exists(path)) {
        return;  // written before the prompts had a file of their own
    }
    const auto text = readFile(path);
    if (!text || !history::readPrompts(*text, index)) {
        log::printf("%v", "the prompts of " + QDir::toNativeSeparators(dir.path()).toStdString() +
                              " cannot be read");
    }
}

// The project of that name readFolderFor() would choose, read for listing,
// when every folder known to name it still does, unchanged. Whatever else (a
// folder gone, renamed or written from outside, a project not known) leaves
// it to the full reading, which costs milliseconds for a thousand versions,
// on the interface thread, for every keep. Unseen: another folder given the
// project's name from outside, newer; the version then goes to the folder
// that already had it.
std::optional<KeptProject> HistoryStore::knownProject(std::string_view project) const {
    const auto known = folders_->naming(project);
    const auto latest = known ? latestOf(*known) : std::nullopt;
    if (!latest) {
        return std::nullopt;
    }
    for (const auto& [folder, named] : *known) {
        if (folder != *latest && namedIn(root_, folder) != named) {
            return std::nullopt;
        }
    }
    auto kept = read(*latest, Detail::Listing);
    const bool unchanged =
        kept && !kept->indexDamaged &&
        QFileInfo::exists(root_ + u'/' + *latest + u'/' + kIndexName) &&
        ProjectFolders::Named{kept->index.project, kept->changed} == known->at(*latest);
    return unchanged ? std::optional(std::move(*kept)) : std::nullopt;
}

// Reads every index, and knows them all from then on.
QString HistoryStore::readFolderFor(std::string_view project) const {
    std::vector<std::string> taken;
    ProjectFolders::Folders all;
    QString found;
    qint64 foundChanged = -1;
    // Folders that are not projects still hold their names.
    for (const QString& name : QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        taken.push_back(name.toStdString());
        auto named = namedIn(root_, name);
        if (!named) {
            continue;
        }
        if (named->project == project && named->changed > foundChanged) {
            found = name;
            foundChanged = named->changed;
        }
        all.emplace(name, std::move(*named));
    }
    folders_->readAll(std::move(all));
    return found.isEmpty() ? toQ(history::projectFolderName(project, taken)) : found;
}

// The prompts first: an index never names a version whose prompt is not on
// disk, and an index that still held its prompts keeps them until they are.
Status HistoryStore::writeIndex(const QString& folder, const history::ProjectIndex& index) const {
    const QString dir = root_ + u'/' + folder + u'/';
    if (auto saved = replaceFile(dir + kPromptsName, history::writePrompts(index), kOwnerOnly);
        !saved) {
        return saved;
    }
    auto saved = replaceFile(dir + kIndexName, history::writeProjectIndex(index), kOwnerOnly);
    if (saved) {
        folders_->written(folder, {projectNameOf(index, folder),
                                   QFileInfo(dir + kIndexName).lastModified().toMSecsSinceEpoch()});
    } else {
        folders_->forget();
    }
    return saved;
}

Result<KeptVersion> HistoryStore::add(std::string_view project, std::string_view notebookJson,
                                      history::Version version) const {
    return written(place(project, std::move(version)), notebookJson, project);
}

Result<KeptVersion> HistoryStore::addTo(const QString& folder, std::string_view notebookJson,
                                        history::Version version) const {
    return written(placeIn(folder, std::move(version)), notebookJson, {});
}

Result<KeptVersion> HistoryStore::written(Result<KeptVersion> placed, std::string_view notebookJson,
                                          std::string_view project) const {
    if (!placed) {
        return placed;
    }
    if (auto saved = replaceFile(path(*placed), notebookJson, kOwnerOnly); !saved) {
        return std::unexpected(saved.error());
    }
    return record(std::move(*placed), project);
}

history::ProjectIndex HistoryStore::indexToAddTo(const QString& folder) const {
    auto kept = read(folder, Detail::WithPrompts);
    return kept && !kept->indexDamaged ? std::move(kept->index) : history::ProjectIndex{};
}

Result<KeptVersion> HistoryStore::place(std::string_view project, history::Version version) const {
    const std::lock_guard lock(changeLock());
    auto known = knownProject(project);
    const QString folder = known ? known->folder : readFolderFor(project);
    if (!QDir().mkpath(root_ + u'/' + folder)) {
        return std::unexpected(ioError("cannot create", root_ + u'/' + folder));
    }
    // Every notebook in the folder counts, named by the index or not, so
    // that a damaged index never has one written over.
    const auto listed =
        known ? Result<KeptProject>(std::move(*known)) : read(folder, Detail::Listing);
    version.file = history::nextVersionFile(listed ? listed->index : history::ProjectIndex{});
    version.damaged = false;
    return KeptVersion{folder, std::move(version)};
}

Result<KeptVersion> HistoryStore::placeIn(const QString& folder, history::Version version) const {
    const std::lock_guard lock(changeLock());
    auto kept = project(folder);
    if (!kept) {
        return std::unexpected(kept.error());
    }
    version.file = history::nextVersionFile(kept->index);
    version.damaged = false;
    return KeptVersion{folder, std::move(version)};
}

QString HistoryStore::path(const KeptVersion& kept) const {
    return root_ + u'/' + kept.folder + u'/' + toQ(kept.version.file);
}

// The index is read again: it may have been renamed or had a check recorded
// while the notebook was written.
Result<KeptVersion> HistoryStore::record(KeptVersion placed, std::string_view project) const {
    const std::lock_guard lock(changeLock());
    history::ProjectIndex index = indexToAddTo(placed.folder);
    if (index.project.empty()) {
        index.project = std::string(project.empty() ? placed.folder.toStdString() : project);
    }
    index.versions.push_back(placed.version);
    if (auto saved = writeIndex(placed.folder, index); !saved) {
        return std::unexpected(saved.error());
    }
    return placed;
}

Result<KeptProject> HistoryStore::project(const QString& folder) const {
    if (!plainName(folder)) {
        return std::unexpected(Error(ErrorKind::Io, "not a kept project"));
    }
    return read(folder, Detail::WithPrompts);
}

Result<std::string> HistoryStore::notebook(const QString& folder, std::string_view file) const {
    if (!plainName(folder) || !history::isVersionFile(file)) {
        return std::unexpected(Error(ErrorKind::Io, "not a kept notebook"));
    }
    return readFile(root_ + u'/' + folder + u'/' + toQ(file));
}

template <typename Change>
Status HistoryStore::update(const QString& folder, Change change) const {
    const std::lock_guard lock(changeLock());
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
    const std::lock_guard lock(changeLock());
    if (!plainName(folder) || !read(folder, Detail::Listing)) {
        return std::unexpected(Error(ErrorKind::Io, "not a kept project"));
    }
    auto removed = toTrash(root_ + u'/' + folder);
    if (removed) {
        folders_->removed(folder);
    } else {
        folders_->forget();
    }
    return removed;
}

}  // namespace velnarod::services
