#pragma once

#include <string>

namespace velnarod::gui {

// Makes Qt's own texts (the buttons of message boxes, the file dialog, the
// context menus of entries) speak the interface language. Qt's translations
// are looked for in the "translations" folder beside the program first, where
// the Windows installation puts them, then where Qt was installed. English
// needs none; a missing file leaves Qt's texts in English.
void applyQtLanguage(const std::string& language);

}  // namespace velnarod::gui
