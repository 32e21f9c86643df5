#pragma once

#include "history_store.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velnarod::gui {

// The kept notebooks: projects, newest first, each with its versions; found
// by project or task text; opened, renamed and removed from here.
class HistoryPanel : public QWidget {
    Q_OBJECT

public:
    explicit HistoryPanel(services::HistoryStore store, QWidget* parent = nullptr);

    // Reads the store again: after a change made here.
    void refresh();
    // The store changed elsewhere (a version kept, a check recorded): read
    // again now when shown, else once the panel is shown again.
    void storeChanged();

protected:
    void showEvent(QShowEvent* event) override;

signals:
    // The user asked for this version on the workbench.
    void openRequested(const QString& folder, const QString& file, const QString& project);

private:
    void createWidgets();
    // Hides the projects read last that the search entry's text does not match.
    void showMatching();
    void fill();
    QTreeWidgetItem* projectItem(const services::KeptProject& project) const;
    void updateButtons();
    void onOpen();
    void onRename();
    void onDelete();
    void showFailure(const Error& error);

    services::HistoryStore store_;
    std::vector<services::KeptProject> projects_;  // as read last, one top-level item each
    bool stale_ = false;                           // the store changed while hidden
    QLineEdit* searchEntry_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* renameButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
};

}  // namespace velnarod::gui
