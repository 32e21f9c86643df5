#pragma once

#include <QString>

namespace velnarod::gui {

class App;

// Opens a save dialog proposing "<name>.ipynb" (the project name as typed,
// or the default file name) and writes the current notebook where the user
// chooses. Returns at once; the rest happens when the dialog closes.
void exportNotebook(App& app, const QString& projectName);

// Writes the current notebook into a fresh folder of its own and starts
// Jupyter Notebook on it, serving that folder alone, without waiting for it.
void previewNotebook(App& app);

}  // namespace velnarod::gui
