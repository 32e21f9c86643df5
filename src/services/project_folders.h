#pragma once

// Which folder under a history root holds which project, as the stores of
// this program last read or wrote the indexes: keeping a version then need
// not read every project's index to find its folder. Every store of a root
// shares one, so a change made through one is known to all. A change made
// from outside (another copy of the program, the user's own hands) is not:
// whoever takes a folder from here checks it against its index first.
// Used under the history's change lock only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace velnarod::services {

class ProjectFolders {
public:
    // What a folder's index says: the project it names, and when it was written.
    struct Named {
        std::string project;
        qint64 changed = 0;

        friend bool operator==(const Named&, const Named&) = default;
    };
    using Folders = std::map<QString, Named>;

    // The one every store of `root` shares while any of them is left.
    static std::shared_ptr<ProjectFolders> of(const QString& root);

    // Every folder of the root that names a project, as just read, in place
    // of all that was known.
    void readAll(Folders folders);
    // The known folders naming `project`; nothing until the whole root has
    // been read, or since what is known could have gone wrong.
    std::optional<Folders> naming(std::string_view project) const;

    void written(const QString& folder, Named named);
    void removed(const QString& folder);
    // After a change that may have been made in part.
    void forget();

private:
    std::optional<Folders> folders_;
};

}  // namespace velnarod::services
