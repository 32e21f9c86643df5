/*
 * Shows the history store as a tree, a top-level item for each project with its versions as
 * children, and lets the user open, rename or delete them. refresh() reads the store into
 * projects_, fill() builds the tree from that, and showMatching() hides what the search does not
 * match. Top-level item i must stand for projects_[i], since the search goes by position. The
 * items carry folder, file and project name as data, which the buttons act on. After a rename or
 * removal is tried, the store is read again, even if it failed.
 */
#include "history_panel.h"

#include "dialogs.h"
#include "text.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velnarod::gui {
namespace {

// Kept in column 0 of the items. A project's item has no kFileRole, so an empty file string is how
// the code below tells a project from a version.
constexpr int kFolderRole = Qt::UserRole;
constexpr int kFileRole = Qt::UserRole + 1;
constexpr int kProjectRole = Qt::UserRole + 2;

QString checkText(history::CheckState check) {
    switch (check) {
    case history::CheckState::Passed:
        return qT("history.checkPassed");
    case history::CheckState::Failed:
        return qT("history.checkFailed");
    case history::CheckState::Unchecked:
        break;
    }
    return qT("history.checkUnchecked");
}

// "2026-01-02T10:00:00Z" as the user's local time, to the minute.
QString localTime(const std::string& created) {
    const QDateTime time = QDateTime::fromString(toQ(created), Qt::ISODate);
    // Text that is not a valid ISO date is shown as it stands. Where local time is two hours ahead
    // of UTC, the example above becomes "2026-01-02 12:00".
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          : toQ(created);
}

// What a version is told by: the task it was made for, the change asked of
// its parent, or the repair.
QString versionText(const history::Version& v) {
    switch (v.origin) {
    case history::Origin::FollowUp:
        return toQ(v.instruction);
    case history::Origin::Repaired:
        return qT("history.repaired");
    case history::Origin::Generated:
        break;
    }
    return toQ(v.task);
}

QTreeWidgetItem* versionItem(const services::KeptProject& project, const history::Version& v) {
    auto* item = new QTreeWidgetItem;
    const QString what = versionText(v);
    // A damaged version shows its file name and a note, with the other columns left blank. Its
    // data is still set below, so the buttons work on it too.
    if (v.damaged) {
        item->setText(0, toQ(v.file));
        item->setText(1, qT("history.damaged"));
    } else {
        item->setText(0, localTime(v.created));
        // simplified() turns line breaks into spaces, so a long task stays on one row; the tool
        // tip keeps the full text.
        item->setText(1, what.simplified());
        item->setToolTip(1, what);
        item->setText(2, toQ(v.model));
        item->setText(3, QString::number(v.cells));
        item->setText(4, checkText(v.check));
    }
    item->setData(0, kFolderRole, project.folder);
    item->setData(0, kFileRole, toQ(v.file));
    item->setData(0, kProjectRole, toQ(project.index.project));
    return item;
}

}  // namespace

HistoryPanel::HistoryPanel(services::HistoryStore store, QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
    createWidgets();
    refresh();
}

void HistoryPanel::createWidgets() {
    searchEntry_ = new QLineEdit;
    searchEntry_->setObjectName(QStringLiteral("historySearchEntry"));
    searchEntry_->setPlaceholderText(qT("history.searchPlaceholder"));
    searchEntry_->setAccessibleName(qT("history.search"));
    searchEntry_->setClearButtonEnabled(true);
    auto* searchLabel = new QLabel(qT("history.search"));
    searchLabel->setBuddy(searchEntry_);

    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("historyTree"));
    tree_->setAccessibleName(qT("tab.history"));
    tree_->setHeaderLabels({qT("history.columnVersion"), qT("history.columnTask"),
                            qT("history.columnModel"), qT("history.columnCells"),
                            qT("history.columnCheck")});
    // The task column takes the spare width, which is why the last column is told not to stretch.
    tree_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    tree_->header()->setStretchLastSection(false);
    tree_->setUniformRowHeights(true);

    emptyLabel_ = new QLabel(qT("history.empty"));
    emptyLabel_->setObjectName(QStringLiteral("historyEmptyLabel"));
    emptyLabel_->setWordWrap(true);

    // Makes a button tied to a member function of this panel. The ellipsis in the shown text is
    // dropped from the name a screen reader speaks.
    auto button = [this](const char* name, const char* key, void (HistoryPanel::*slot)()) {
        auto* b = new QPushButton(qT(key));
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(qT(key).remove(QStringLiteral("…")));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    openButton_ = button("historyOpenButton", "history.open", &HistoryPanel::onOpen);
    renameButton_ = button("historyRenameButton", "history.rename", &HistoryPanel::onRename);
    deleteButton_ = button("historyDeleteButton", "history.delete", &HistoryPanel::onDelete);

    auto* search = new QHBoxLayout;
    search->addWidget(searchLabel);
    search->addWidget(searchEntry_, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {openButton_, renameButton_, deleteButton_}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(emptyLabel_);
    layout->addWidget(tree_, 1);
    layout->addLayout(buttons);

    // Typing filters what was read; the disk is read again only when it changed.
    connect(searchEntry_, &QLineEdit::textChanged, this, &HistoryPanel::showMatching);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &HistoryPanel::updateButtons);
    connect(tree_, &QTreeWidget::itemActivated, this, &HistoryPanel::onOpen);
}

// The order matters: fill() builds from projects_, and the items it makes are all visible, so the
// search text has to be applied again afterwards.
void HistoryPanel::refresh() {
    stale_ = false;
    projects_ = store_.projects();
    // Goes by the store and not by the search: a search that matches nothing leaves this label
    // hidden.
    emptyLabel_->setVisible(projects_.empty());
    fill();
    showMatching();
}

void HistoryPanel::storeChanged() {
    // Also false when a parent is hidden, as on a tab that is not in front. The read then waits
    // for showEvent().
    if (isVisible()) {
        refresh();
    } else {
        stale_ = true;
    }
}

void HistoryPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) {
        refresh();
    }
}

// Typing hides and shows what is there; the tree is built again only when the
// store changed.
void HistoryPanel::showMatching() {
    const std::string query = fromQ(searchEntry_->text());
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        // Matching is done for the project as a whole, so its versions are hidden and shown with
        // it.
        const auto& index = projects_[static_cast<std::size_t>(i)].index;
        tree_->topLevelItem(i)->setHidden(!history::matches(index, query));
    }
    // What cannot be seen cannot be opened or removed.
    const QTreeWidgetItem* current = tree_->currentItem();
    // A version has a parent item and a project has none, so top is the project's item in both
    // cases, or null when nothing is current.
    const QTreeWidgetItem* top =
        current != nullptr && current->parent() != nullptr ? current->parent() : current;
    if (top != nullptr && top->isHidden()) {
        tree_->setCurrentItem(nullptr);
        tree_->clearSelection();
    }
    updateButtons();
}

QTreeWidgetItem* HistoryPanel::projectItem(const services::KeptProject& project) const {
    auto* item = new QTreeWidgetItem;
    const QString name = toQ(project.index.project);
    item->setText(0, project.indexDamaged ? qTf("history.indexDamaged", fromQ(name)) : name);
    QFont bold = item->font(0);
    bold.setBold(true);
    item->setFont(0, bold);
    item->setData(0, kFolderRole, project.folder);
    // The plain name, without the damage note the shown text may have, because the rename dialog
    // starts from it.
    item->setData(0, kProjectRole, name);
    // Newest first, as the projects are.
    for (auto v = project.index.versions.rbegin(); v != project.index.versions.rend(); ++v) {
        item->addChild(versionItem(project, *v));
    }
    return item;
}

void HistoryPanel::fill() {
    // The selection survives a refresh: after a rename, a check or a new version.
    QString folder;
    QString file;
    if (const QTreeWidgetItem* current = tree_->currentItem(); current != nullptr) {
        // Copied out before clear(), which deletes the item that current points to.
        folder = current->data(0, kFolderRole).toString();
        file = current->data(0, kFileRole).toString();
    }
    // Holds back repainting until the tree is complete.
    tree_->setUpdatesEnabled(false);
    tree_->clear();
    QList<QTreeWidgetItem*> items;
    for (const services::KeptProject& project : projects_) {
        items.append(projectItem(project));
    }
    tree_->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items) {
        item->setFirstColumnSpanned(true);  // only once the item is in the tree
        item->setExpanded(true);
        // Index -1 stands for the project's own item, so a project with 3 versions is tried at -1,
        // 0, 1 and 2. The project matches when the folder is the same and the remembered file is
        // empty. A version that was just deleted matches nothing and is not selected again.
        for (int i = -1; i < item->childCount(); ++i) {
            QTreeWidgetItem* candidate = i < 0 ? item : item->child(i);
            if (candidate->data(0, kFolderRole).toString() == folder &&
                candidate->data(0, kFileRole).toString() == file) {
                tree_->setCurrentItem(candidate);
            }
        }
    }
    tree_->setUpdatesEnabled(true);
    updateButtons();
}

// Only a version can be opened, while a project can be renamed or deleted as well. Renaming works
// on the project also when one of its versions is current.
void HistoryPanel::updateButtons() {
    const QTreeWidgetItem* item = tree_->currentItem();
    const bool version = item != nullptr && !item->data(0, kFileRole).toString().isEmpty();
    openButton_->setEnabled(version);
    renameButton_->setEnabled(item != nullptr);
    deleteButton_->setEnabled(item != nullptr);
}

// Also called when an item is activated in the tree, where the button's disabled state does not
// apply. The file is therefore checked again, and activating a project emits nothing.
void HistoryPanel::onOpen() {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (item != nullptr && !item->data(0, kFileRole).toString().isEmpty()) {
        emit openRequested(item->data(0, kFolderRole).toString(),
                           item->data(0, kFileRole).toString(),
                           item->data(0, kProjectRole).toString());
    }
}

void HistoryPanel::onRename() {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr) {
        return;
    }
    // The dialog's handler gets a copy of the folder and not the item, since a refresh while the
    // dialog is open deletes the items.
    const QString folder = item->data(0, kFolderRole).toString();
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("historyRenameDialog"));
    dialog->setWindowTitle(qT("history.rename").remove(QStringLiteral("…")));
    dialog->setLabelText(qT("history.renamePrompt"));
    dialog->setTextValue(item->data(0, kProjectRole).toString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QInputDialog::textValueSelected, this, [this, folder](const QString& name) {
        // A name of nothing but blanks leaves the project as it was.
        if (name.trimmed().isEmpty()) {
            return;
        }
        if (auto renamed = store_.rename(folder, fromQ(name.trimmed())); !renamed) {
            showFailure(renamed.error());
        }
        refresh();
    });
    dialog->open();
}

void HistoryPanel::onDelete() {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr) {
        return;
    }
    const QString folder = item->data(0, kFolderRole).toString();
    // Empty for a project, and then the whole project is removed. The question follows the same
    // test: it gives the number of versions for a project, and the first column's text for a
    // single version.
    const QString file = item->data(0, kFileRole).toString();
    const std::string project = fromQ(item->data(0, kProjectRole).toString());
    const QString question =
        file.isEmpty() ? qTf("history.confirmDeleteProject", project, item->childCount())
                       : qTf("history.confirmDeleteVersion", fromQ(item->text(0)), project);
    // The removal is handed over as a callback with its own copies of folder and file, so it does
    // not depend on the item still being there.
    askFirst(this, "confirmDialog", qT("dialog.title.confirm"), question, this,
             [this, folder, file] {
                 const Status removed = file.isEmpty() ? store_.removeProject(folder)
                                                       : store_.removeVersion(folder, fromQ(file));
                 if (!removed) {
                     showFailure(removed.error());
                 }
                 refresh();
             });
}

void HistoryPanel::showFailure(const Error& error) {
    showError(this, qTf("history.failed", error.text()));
}

}  // namespace velnarod::gui
