#include "notebook_file.h"

#include "files.h"
#include "notebook/notebook_json.h"
#include "qt_text.h"
#include "user_dirs.h"

#include <chrono>

#include <QFile>
#include <QFileInfo>

namespace velnarod::services {
namespace {

// Claims the name by creating the file exclusively: false when it is taken.
Result<bool> createNewFile(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return true;
    }
    if (QFileInfo::exists(path)) {
        return false;
    }
    return fail("create " + path.toStdString() + ": " + file.errorString().toStdString());
}

}  // namespace

Status saveNotebook(const notebook::Notebook& notebook, const std::string& path) {
    const auto bytes = notebook::marshalNotebook(notebook);
    if (!bytes) {
        return fail("failed to marshal notebook", bytes.error());
    }
    // Written beside the destination and renamed over it: a failed export
    // never leaves a half-written notebook where a good one was.
    constexpr auto kReadableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (auto written = replaceFile(toQ(path), *bytes, kReadableByAll); !written) {
        return fail("failed to write notebook", written.error());
    }
    removeStaleTemporaries(toQ(path));
    return {};
}

Result<std::string> saveNotebookToTemp(const notebook::Notebook& notebook,
                                       const std::string& folder) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // Two previews in one second must not share a file: the first Jupyter
    // server would show the second notebook. The name is claimed by creating
    // the file exclusively, so another copy of the program cannot take it too.
    const QString stem = toQ(joinPath(folder, "velnarod_" + std::to_string(seconds)));
    auto path = useFreeName(stem, ".ipynb", createNewFile);
    if (!path) {
        return std::unexpected(Error("failed to write notebook", path.error()));
    }
    if (auto saved = saveNotebook(notebook, path->toStdString()); !saved) {
        QFile::remove(*path);  // the empty claim
        return std::unexpected(saved.error());
    }
    return path->toStdString();
}

}  // namespace velnarod::services
