#pragma once

#include <QString>

class QWidget;

namespace velnarod::gui {

// Both open over the parent and return at once; they never wait for the
// user. Messages are shown as plain text: they may carry a server's words.
void showError(QWidget* parent, const QString& message);
void showInformation(QWidget* parent, const QString& title, const QString& message);

}  // namespace velnarod::gui
