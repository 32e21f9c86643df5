#pragma once

#include "i18n/i18n.h"

#include <string>
#include <string_view>

#include <QString>

namespace velnarod::gui {

// The catalogue speaks UTF-8 std::string; widgets want QString.
inline QString toQ(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string fromQ(const QString& text) {
    return text.toStdString();
}

inline QString qT(std::string_view key) {
    return toQ(i18n::T(key));
}

template <typename... Args>
QString qTf(std::string_view key, const Args&... args) {
    return toQ(i18n::Tf(key, args...));
}

// The status line is always a Markdown block quote of a catalogue text.
inline QString statusMarkdown(std::string_view key) {
    return QStringLiteral("> ") + qT(key);
}

}  // namespace velnarod::gui
