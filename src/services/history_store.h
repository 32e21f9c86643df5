#pragma once

// The notebooks the program made, kept on disk: a folder per project under
// one root, a "vNNNN.ipynb" per version and the project's index beside them.
// Every write replaces a whole file in one step, the notebook before the index
// that names it, so a crash leaves at worst a notebook the index does not know
// yet, which the next listing finds again. Changes are one at a time, from
// whichever thread makes them.

#include "error.h"
#include "history/project_index.h"
#include "project_folders.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class QDir;

namespace velnarod::services {

struct KeptProject {
    QString folder;  // the folder's name under the root
    history::ProjectIndex index;
    // The index could not be read: the project shows under its folder's name
    // with the notebooks found there, each marked damaged.
    bool indexDamaged = false;
    // When the newest version was made (its "created"), and when the index
    // last changed, for ordering: "created" has whole seconds only.
    std::string newest;
    qint64 changed = 0;
};

struct KeptVersion {
    QString folder;
    history::Version version;
};

class HistoryStore {
public:
    explicit HistoryStore(QString root);

    // The program's own: "history" in the user's local application data.
    static QString defaultRoot();

    const QString& root() const { return root_; }

    // Every project, the most recently changed first, without the versions'
    // prompts (project() has them). A folder that cannot be read is left out;
    // a damaged index or entry is shown as such.
    std::vector<KeptProject> projects() const;

    // Keeps a notebook as the newest version of `project` (the folder of the
    // project of that name, or a new one). `version.file` is chosen here.
    Result<KeptVersion> add(std::string_view project, std::string_view notebookJson,
                            history::Version version) const;

    // Keeps a notebook as the newest version of the project in `folder`: a
    // change of one of its versions stays with it whatever name the project has.
    Result<KeptVersion> addTo(const QString& folder, std::string_view notebookJson,
                              history::Version version) const;

    // add() and addTo() in three steps, for a notebook written in pieces:
    // place() chooses the version's folder and file, the notebook goes to
    // path(), and record() names it in the index as the newest version.
    Result<KeptVersion> place(std::string_view project, history::Version version) const;
    Result<KeptVersion> placeIn(const QString& folder, history::Version version) const;
    QString path(const KeptVersion& kept) const;
    // `project`: the name a project new to the index takes.
    Result<KeptVersion> record(KeptVersion placed, std::string_view project) const;

    // One project, as projects() lists it, with the versions' prompts.
    Result<KeptProject> project(const QString& folder) const;

    Result<std::string> notebook(const QString& folder, std::string_view file) const;

    Status rename(const QString& folder, std::string_view project) const;
    Status setCheck(const QString& folder, std::string_view file, history::CheckState check) const;

    // Both go to the system's trash where there is one, else are deleted.
    Status removeVersion(const QString& folder, std::string_view file) const;
    Status removeProject(const QString& folder) const;

private:
    enum class Detail { Listing, WithPrompts };

    Result<KeptProject> read(const QString& folder, Detail detail) const;
    void readPromptsInto(const QDir& dir, history::ProjectIndex& index) const;
    // The index a new version goes into: a damaged or missing one starts afresh.
    history::ProjectIndex indexToAddTo(const QString& folder) const;
    Result<KeptVersion> written(Result<KeptVersion> placed, std::string_view notebookJson,
                                std::string_view project) const;
    Status writeIndex(const QString& folder, const history::ProjectIndex& index) const;
    // Reads the folder's index, lets `change` edit it and writes it back.
    template <typename Change>
    Status update(const QString& folder, Change change) const;
    std::optional<KeptProject> knownProject(std::string_view project) const;
    // The folder of the project of that name changed last, as the indexes
    // say, or a new folder's name.
    QString readFolderFor(std::string_view project) const;

    QString root_;
    std::shared_ptr<ProjectFolders> folders_;
};

}  // namespace velnarod::services
