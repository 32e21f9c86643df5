#pragma once

#include "error.h"

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace velnarod::gui {

class App;
class KeyStoreOption;
class PasswordEntry;
class SelectBox;
class ServiceChecks;
struct TypedSettings;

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
    void showBaseSuggestions(const std::string& provider);
    void showStoredModel(const std::string& model);
    void onModelsListed(const std::vector<std::string>& listed);
    TypedSettings typedSettings() const;
    void onSave();
    // Asks once per address before a key goes unencrypted to another computer.
    void confirmPlainHttp(const std::string& base, std::function<void()> then);
    void store(const TypedSettings& typed);
    void onLanguageChosen(const QString& option);
    void reportSave(const Status& saved);
    void showReadKey();

    App& app_;
    SelectBox* providerSelect_ = nullptr;
    PasswordEntry* apiKeyEntry_ = nullptr;
    KeyStoreOption* keyStoreOption_ = nullptr;
    QLineEdit* apiBaseEntry_ = nullptr;
    SelectBox* modelSelect_ = nullptr;
    QLineEdit* modelEntry_ = nullptr;  // any other model id; wins over the select
    SelectBox* baseSuggestionSelect_ = nullptr;
    QFormLayout* providerForm_ = nullptr;
    ServiceChecks* checks_ = nullptr;
    std::string shownProvider_;                 // whose catalogue values the form shows
    std::vector<std::string> catalogueModels_;  // of the provider shown
    SelectBox* languageSelect_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QString chineseOption_;
    // The initial choice of the language must not switch, save or confirm.
    bool panelReady_ = false;
};

}  // namespace velnarod::gui
