/*
 * Turns the core's UTF-8 text, single or in lists, into Qt's strings, keeping the order.
 */
#pragma once

// The core speaks UTF-8 std::string; Qt speaks QString.

#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

namespace velnarod::services {

inline QString toQ(std::string_view text) {
    // The size is passed because a view need not end in a null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QStringList toQList(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items) {
        list.append(toQ(item));
    }
    return list;
}

}  // namespace velnarod::services
