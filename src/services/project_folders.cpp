/*
 * Keeps, for each root, one shared map from folder to project. The map is unset until readAll()
 * fills it, and until then written() and removed() change nothing: a map begun from single changes
 * would pass for a complete one. forget() goes back to unset.
 */
#include "project_folders.h"

#include <mutex>

#include <QDir>

namespace velnarod::services {

std::shared_ptr<ProjectFolders> ProjectFolders::of(const QString& root) {
    static std::mutex lock;
    static std::map<QString, std::weak_ptr<ProjectFolders>> all;
    const std::lock_guard held(lock);
    std::erase_if(all, [](const auto& entry) { return entry.second.expired(); });
    // The cleaned absolute path makes "data" and "./data/" one key; a symbolic link to the root
    // stays a key of its own.
    std::weak_ptr<ProjectFolders>& known = all[QDir::cleanPath(QDir(root).absolutePath())];
    auto folders = known.lock();
    if (!folders) {
        folders = std::make_shared<ProjectFolders>();
        known = folders;
    }
    return folders;
}

void ProjectFolders::readAll(Folders folders) {
    folders_ = std::move(folders);
}

std::optional<ProjectFolders::Folders> ProjectFolders::naming(std::string_view project) const {
    if (!folders_) {
        return std::nullopt;
    }
    // Left empty, this still is an answer: the root was read and no folder names the project.
    Folders found;
    for (const auto& [folder, named] : *folders_) {
        if (named.project == project) {
            found.emplace(folder, named);
        }
    }
    return found;
}

void ProjectFolders::written(const QString& folder, Named named) {
    if (folders_) {
        (*folders_)[folder] = std::move(named);
    }
}

void ProjectFolders::removed(const QString& folder) {
    if (folders_) {
        folders_->erase(folder);
    }
}

void ProjectFolders::forget() {
    folders_.reset();
}

}  // namespace velnarod::services
