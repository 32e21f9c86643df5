#pragma once

#include <functional>

#include <QString>

class QObject;
class QWidget;

namespace velnarod::gui {

// Both open over the parent and return at once; they never wait for the
// user. Messages are shown as plain text: they may carry a server's words.
void showError(QWidget* parent, const QString& message);
void showInformation(QWidget* parent, const QString& title, const QString& message);
// A Yes/No question that does nothing unless the user says yes (No is the
// default): then `onYes` runs, while `context` lives.
void askFirst(QWidget* parent, const char* objectName, const QString& title, const QString& text,
              const QObject* context, std::function<void()> onYes);

}  // namespace velnarod::gui
