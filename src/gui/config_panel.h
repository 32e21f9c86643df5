#pragma once

#include "error.h"

#include <string>

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace velnarod::gui {

class App;
class PasswordEntry;
class SelectBox;

// The settings tab: the AI provider with its key, base URL and model, and
// the interface language.
class ConfigPanel : public QWidget {
    Q_OBJECT

public:
    explicit ConfigPanel(App& app, QWidget* parent = nullptr);

private:
    void createWidgets();
    void showCurrentProvider();
    void showConfiguredLanguage();
    void layOut();

    // The provider identifier of an option text as built, or empty.
    std::string providerOf(const QString& option) const;
    void fillProviderFields(const std::string& provider);
    void onSave();
    void onLanguageChosen(const QString& option);
    void reportSave(const Status& saved);

    App& app_;
    SelectBox* providerSelect_ = nullptr;
    PasswordEntry* apiKeyEntry_ = nullptr;
    QLineEdit* apiBaseEntry_ = nullptr;
    SelectBox* modelSelect_ = nullptr;
    QLineEdit* modelEntry_ = nullptr;
    SelectBox* languageSelect_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QString chineseOption_;
    // The initial choice of the language must not switch, save or confirm.
    bool panelReady_ = false;
};

}  // namespace velnarod::gui
