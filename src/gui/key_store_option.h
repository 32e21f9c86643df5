#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace velnarod::gui {

class StoredKeys;

// The settings' choice to keep the API keys in the system's secret store,
// with a note that says where they are kept, or why the store cannot be used
// (then the choice is disabled).
class KeyStoreOption : public QWidget {
    Q_OBJECT

public:
    KeyStoreOption(StoredKeys& keys, bool inStore, QWidget* parent = nullptr);

    QCheckBox* checkBox() const { return checkBox_; }
    bool isChecked() const;

private:
    void showReach();

    StoredKeys& keys_;
    QCheckBox* checkBox_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace velnarod::gui
