#pragma once

#include "error.h"

#include <functional>
#include <string>
#include <string_view>

#include <QFileDevice>
#include <QFuture>
#include <QSaveFile>
#include <QString>

namespace velnarod::services {

// Replaces the whole file in one step: the bytes go to a temporary file in
// the same folder, which is flushed and renamed over the destination, so a
// reader (or a crash) sees the old file or the new one, never a part. A
// failure leaves the destination as it was. The new file gets `permissions`.
// A symbolic link stays one: its target is replaced.
Status replaceFile(const QString& path, std::string_view bytes,
                   QFileDevice::Permissions permissions);

// The same replacement written in pieces, for a file too large to write in
// one go without holding a frame: open(), write() as often as needed, then
// commit(). Destroyed before commit(), it leaves the destination as it was.
class FileReplacement {
public:
    FileReplacement(const QString& path, QFileDevice::Permissions permissions);

    Status open();
    Status write(std::string_view bytes);
    // Flushes what was written so far to disk on a worker thread, so that
    // commit() then has next to nothing to wait for (a flush of megabytes
    // takes longer than a frame). Ready at once where there is nothing to
    // flush that way (Windows, whose commit flushes as before).
    QFuture<void> flushInBackground();
    Status commit();

private:
    QString path_;
    QFileDevice::Permissions permissions_;
    QSaveFile file_;
};

// Read and write for the owner only (0600).
inline constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The whole file ("open <path>: <reason>").
Result<std::string> readFile(const QString& path);

// Creates the folder and every missing parent ("mkdir <path>: ...").
Status makeFolder(const QString& path);

// Flushes the folder's entries to disk, so that a rename in it survives a
// power cut (POSIX; Windows renames write through already).
Status syncFolder(const QString& path);

// Removes "<path>.tmp-<6 to 8 letters or digits>" files, which a replacement
// killed in the middle left behind in earlier versions, and "<path>.<6 letters
// or digits>", which one killed while its temporary file was put in place leaves.
void removeStaleTemporaries(const QString& path);

// Tries `use` with stem + ext, then stem + "_2" + ext, "_3", ... until it does
// not report the name as taken (false); gives the name it took.
Result<QString> useFreeName(const QString& stem, const QString& ext,
                            const std::function<Result<bool>(const QString&)>& use);

}  // namespace velnarod::services
