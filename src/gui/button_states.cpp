#include "button_states.h"

namespace velnarod::gui {

// A check works on the current notebook and writes its results into it: no
// new generation may replace it meanwhile, and what is exported waits for them.
ButtonStates buttonStates(const WindowActivity& activity) {
    const bool idle = !activity.generating && !activity.checking;
    const bool notebookIdle = idle && activity.hasNotebook;
    ButtonStates states;
    states.generate = idle;
    states.cancelGeneration = activity.generating;
    states.exportNotebook = notebookIdle;
    states.preview = notebookIdle;
    states.check = notebookIdle;
    states.cancelCheck = activity.checking && !activity.cancellingCheck;
    states.cellActions = idle;
    states.followUp = notebookIdle;
    states.undo = notebookIdle && activity.hasParent;
    return states;
}

}  // namespace velnarod::gui
