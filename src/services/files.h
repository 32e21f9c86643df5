#pragma once

#include "error.h"

#include <functional>
#include <string>
#include <string_view>

#include <QFileDevice>
#include <QString>

namespace velnarod::services {

// Replaces the whole file in one step: the bytes go to a temporary file in
// the same folder, which is flushed and renamed over the destination, so a
// reader (or a crash) sees the old file or the new one, never a part. A
// failure leaves the destination as it was. The new file gets `permissions`.
// A symbolic link stays one: its target is replaced.
Status replaceFile(const QString& path, std::string_view bytes,
                   QFileDevice::Permissions permissions);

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
