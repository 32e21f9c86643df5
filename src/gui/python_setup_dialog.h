#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace velnarod::gui {

class App;

// Sets up a Python with Jupyter for the program, in a window-modal dialog
// over `parent` that shows its progress and can be cancelled. `base` is a
// Python found on the computer to build the program's own environment on;
// empty when there is none (Windows then downloads one). `onReady` gets the
// interpreter that was set up, once it works; it is not called when the
// set-up fails or is cancelled.
void openPythonSetup(App& app, QWidget* parent, const QString& base,
                     std::function<void(const QString& interpreter)> onReady);

}  // namespace velnarod::gui
