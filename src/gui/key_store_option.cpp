/*
 * Shows a check box with a note below it and keeps both in step with whether the secret store can
 * be reached. The constructor shows the state known so far and then starts a probe; the changed()
 * signal runs showReach() again. Disabling the box does not uncheck it, so isChecked() gives the
 * choice even while the store is out of reach.
 */
#include "key_store_option.h"

#include "stored_keys.h"
#include "text.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace velnarod::gui {

KeyStoreOption::KeyStoreOption(StoredKeys& keys, bool inStore, QWidget* parent)
    : QWidget(parent), keys_(keys) {
    setObjectName(QStringLiteral("secretStoreOption"));
    checkBox_ = new QCheckBox(qT("form.secretStore"), this);
    checkBox_->setObjectName(QStringLiteral("secretStoreCheckBox"));
    checkBox_->setAccessibleName(qT("form.secretStore"));
    checkBox_->setChecked(inStore);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("secretStoreNoteLabel"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(checkBox_);
    layout->addWidget(note_);
    // Connected before probe(), so an answer that comes at once is not missed.
    connect(&keys_, &StoredKeys::changed, this, &KeyStoreOption::showReach);
    showReach();
    keys_.probe();
}

bool KeyStoreOption::isChecked() const {
    return checkBox_->isChecked();
}

void KeyStoreOption::showReach() {
    const StoredKeys::Reach reach = keys_.reach();
    checkBox_->setEnabled(reach == StoredKeys::Reach::Reachable);
    // A reach that is neither of the two named here shows the checking note, with the box
    // disabled.
    const QString note = reach == StoredKeys::Reach::Reachable     ? qT("note.secretStore")
                         : reach == StoredKeys::Reach::Unreachable ? keys_.unreachableReason()
                                                                   : qT("note.secretStoreChecking");
    note_->setText(note);
    // The reason the choice is disabled is read with it.
    checkBox_->setAccessibleDescription(note);
}

}  // namespace velnarod::gui
