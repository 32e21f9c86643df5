#pragma once

namespace velnarod::gui {

// What the window is doing, as far as its buttons care.
struct WindowActivity {
    bool generating = false;       // a generation runs
    bool checking = false;         // a check, a repair or an install runs
    bool cancellingCheck = false;  // and its cancel was asked for
    bool hasNotebook = false;      // the workbench shows a generated notebook
    bool hasParent = false;        // which was made from another version still kept
};

// Which of the window's buttons may be pressed (and, for the generation's
// Cancel, shown): one job at a time works on the notebook, and the notebook's
// actions wait for a notebook.
struct ButtonStates {
    bool generate = false;
    bool cancelGeneration = false;
    bool exportNotebook = false;
    bool preview = false;
    bool check = false;
    bool cancelCheck = false;
    bool cellActions = false;  // each failed cell's Repair and Install
    bool followUp = false;     // asking for a change of the notebook
    bool undo = false;         // going back to the version it was made from

    bool operator==(const ButtonStates&) const = default;
};

ButtonStates buttonStates(const WindowActivity& activity);

}  // namespace velnarod::gui
