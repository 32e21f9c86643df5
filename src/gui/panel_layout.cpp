/*
 * Builds small pieces for forms and panels. The outer widget is returned without a parent, so the
 * caller has to put it into a layout or widget that takes ownership.
 */
#include "panel_layout.h"

#include "text.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace velnarod::gui {

QGroupBox* makeCard(const QString& title, QLayout* content) {
    auto* card = new QGroupBox(title);
    // The card becomes the owner of the layout and the parent of the widgets in it.
    card->setLayout(content);
    return card;
}

QLabel* labelFor(std::string_view key, QWidget* field) {
    auto* label = new QLabel(qT(key));
    label->setBuddy(field);
    return label;
}

QPushButton* makeButton(std::string_view textKey, const char* objectName, bool enabled) {
    auto* button = new QPushButton(qT(textKey));
    button->setObjectName(QString::fromLatin1(objectName));
    button->setEnabled(enabled);
    return button;
}

QFrame* makeSeparator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QWidget* inset(QWidget* widget) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    // Uses the widget's own style. The margins are read once, here, and a later change of style
    // does not move them.
    const QStyle* style = widget->style();
    layout->setContentsMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin),
                               style->pixelMetric(QStyle::PM_LayoutTopMargin),
                               style->pixelMetric(QStyle::PM_LayoutRightMargin),
                               style->pixelMetric(QStyle::PM_LayoutBottomMargin));
    layout->addWidget(widget);
    return box;
}

}  // namespace velnarod::gui
