/*
 * Draws an eye icon and puts it at the end of a masked line as a checkable action. Toggling it
 * switches the echo mode and swaps the icon, while the text stays as it is.
 */
#include "password_entry.h"

#include "text.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velnarod::gui {
namespace {

// Icon themes are unreliable across platforms, so the eye is drawn here.
QIcon eyeIcon(const QColor& colour, bool open) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.5));
    QPainterPath lid;
    // Two curves, from (3, 16) to (29, 16) and back, close the outline of the eye.
    lid.moveTo(3, 16);
    lid.quadTo(16, 2, 29, 16);
    lid.quadTo(16, 30, 3, 16);
    painter.drawPath(lid);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    if (!open) {
        painter.drawLine(6, 27, 26, 5);
    }
    return QIcon(pixmap);
}

}  // namespace

PasswordEntry::PasswordEntry(QWidget* parent) : QLineEdit(parent) {
    setEchoMode(QLineEdit::Password);
    const QColor colour = palette().color(QPalette::Text);
    reveal_ = addAction(eyeIcon(colour, true), QLineEdit::TrailingPosition);
    reveal_->setObjectName(QStringLiteral("revealAction"));
    reveal_->setCheckable(true);
    reveal_->setToolTip(qT("tooltip.revealPassword"));
    connect(reveal_, &QAction::toggled, this, [this, colour](bool shown) {
        setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        // The icon tells what a click will do: an open eye while the text is masked, a crossed-out
        // one while it is shown.
        reveal_->setIcon(eyeIcon(colour, !shown));
    });
}

}  // namespace velnarod::gui
