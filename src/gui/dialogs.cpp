/*
 * Opens message boxes without blocking: each call returns while its box is still on screen, and an
 * answer arrives later through the box's finished signal.
 */
#include "dialogs.h"

#include "text.h"

#include <QMessageBox>

namespace velnarod::gui {
namespace {

void openMessage(QWidget* parent, QMessageBox::Icon icon, const QString& objectName,
                 const QString& title, const QString& message) {
    auto* box = new QMessageBox(icon, title, message, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    // Nobody keeps a pointer to the box after this returns, so it deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace

void showError(QWidget* parent, const QString& message) {
    openMessage(parent, QMessageBox::Critical, QStringLiteral("errorDialog"),
                qT("dialog.title.error"), message);
}

void showInformation(QWidget* parent, const QString& title, const QString& message) {
    openMessage(parent, QMessageBox::Information, QStringLiteral("infoDialog"), title, message);
}

void askFirst(QWidget* parent, const char* objectName, const QString& title, const QString& text,
              const QObject* context, std::function<void()> onYes) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // With the context as receiver, Qt drops the connection when that object is destroyed, so the
    // callback cannot run on something already gone. Any answer other than Yes just closes the
    // box.
    QObject::connect(box, &QMessageBox::finished, context, [onYes = std::move(onYes)](int answer) {
        if (answer == QMessageBox::Yes) {
            onYes();
        }
    });
    box->open();
}

}  // namespace velnarod::gui
