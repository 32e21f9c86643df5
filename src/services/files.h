#pragma once

#include "error.h"

#include <string_view>

#include <QFileDevice>
#include <QString>

namespace velnarod::services {

// Replaces the whole file in one step: the bytes go to a temporary file in
// the same folder, which is flushed and renamed over the destination, so a
// reader (or a crash) sees the old file or the new one, never a part. A
// failure leaves the destination as it was. The new file gets `permissions`.
Status replaceFile(const QString& path, std::string_view bytes,
                   QFileDevice::Permissions permissions);

// Read and write for the owner only (0600).
inline constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace velnarod::services
