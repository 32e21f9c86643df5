#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace velnarod::gui {

class App;
class SelectBox;

// Settings' Python part: the Python in use (its path, version and where it
// was found) with the Jupyter modules it has, the other Pythons found to
// pick from, a file dialog for any other, and the set-up. A pick becomes the
// Settings choice and the Pythons are found again.
class PythonSection : public QWidget {
    Q_OBJECT

public:
    explicit PythonSection(App& app, QWidget* parent = nullptr);

private:
    void createWidgets();
    void layOut();
    // Shows what the finder knows now.
    void showFound();
    void onPicked(const QString& option);

    App& app_;
    QLabel* inUseLabel_ = nullptr;
    QLabel* modulesLabel_ = nullptr;
    SelectBox* foundSelect_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* setUpButton_ = nullptr;
    QStringList interpreters_;  // of the select's options, in order
    bool filling_ = false;      // the select's options change, no pick
};

}  // namespace velnarod::gui
