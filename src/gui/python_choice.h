#pragma once

// The one Python that the preview, the check and its installs use, and what
// happens when there is none: the user sets one up or chooses one.

#include "check/found_python.h"

#include <functional>

#include <QString>

class QObject;
class QWidget;

namespace velnarod::gui {

class App;

// Calls `use` with the usable Python once the Pythons are known (a search
// runs when nothing is known yet). When none is usable it asks the user, in
// a dialog offering "Set up", "Choose…" and "Cancel"; after a set-up or a
// choice it tries again, and after a cancel `use` is never called.
void withUsablePython(App& app, QObject* context,
                      std::function<void(const check::FoundPython&)> use);

// The dialog that offers "Set up", "Choose…" and "Cancel" when no usable
// Python was found; `retry` runs after a set-up or a choice.
void askForPython(App& app, const std::function<void()>& retry);

// Opens a file dialog for an interpreter over `parent`; the file chosen
// becomes the Settings choice and the Pythons are found again, and `then`
// runs once they are known. A cancelled dialog does nothing.
void choosePython(App& app, QWidget* parent, std::function<void()> then);

// Opens the set-up on the best Python found that lacks only modules (or on
// none); once it has set one up, the Pythons are found again and `then`
// runs when they are known.
void setUpPython(App& app, QWidget* parent, std::function<void()> then);

// Why a Python is not used, for the user: "too old", the modules it lacks,
// or why it did not answer; empty for a usable one.
QString problemOf(const check::FoundPython& python);

}  // namespace velnarod::gui
