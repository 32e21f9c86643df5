#pragma once

#include <string_view>

#include <QString>

class QFrame;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace velnarod::gui {

// Small building blocks shared by the two panels.

// A titled card holding the layout.
QGroupBox* makeCard(const QString& title, QLayout* content);

// A horizontal separator line.
QFrame* makeSeparator();

// A button showing the catalogue text `textKey`, found by `objectName`.
QPushButton* makeButton(std::string_view textKey, const char* objectName, bool enabled = true);

// A form's label with the catalogue text `key`, naming `field` for screen readers.
QLabel* labelFor(std::string_view key, QWidget* field);

// The widget surrounded by the style's standard margin on all four sides.
QWidget* inset(QWidget* widget);

}  // namespace velnarod::gui
