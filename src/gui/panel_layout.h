#pragma once

#include <QString>

class QFrame;
class QGroupBox;
class QLayout;
class QWidget;

namespace velnarod::gui {

// Small building blocks shared by the two panels.

// A titled card holding the layout.
QGroupBox* makeCard(const QString& title, QLayout* content);

// A horizontal separator line.
QFrame* makeSeparator();

// The widget surrounded by the style's standard margin on all four sides.
QWidget* inset(QWidget* widget);

}  // namespace velnarod::gui
