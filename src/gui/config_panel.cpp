#include "config_panel.h"

#include "app.h"
#include "config/provider_info.h"
#include "dialogs.h"
#include "i18n/i18n.h"
#include "panel_layout.h"
#include "password_entry.h"
#include "qt_text.h"
#include "qt_translations.h"
#include "select_box.h"
#include "text.h"

#include <array>
#include <utility>

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velnarod::gui {
namespace {

// The options of the provider select, in order: catalogue key, identifier.
constexpr std::array<std::pair<const char*, const char*>, 3> kProviderOptions{{
    {"provider.openai", "openai"},
    {"provider.bailian", "dashscope"},
    {"provider.zhipu", "bigmodel"},
}};

QLabel* labelFor(std::string_view key, QWidget* field) {
    auto* label = new QLabel(qT(key));
    label->setBuddy(field);
    return label;
}

}  // namespace

ConfigPanel::ConfigPanel(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("configPanel"));
    createWidgets();
    showCurrentProvider();
    showConfiguredLanguage();
    panelReady_ = true;
    layOut();
}

// Widgets get their parent at once: a fill may show or hide them before the
// layout exists, and a parentless widget would open as a window of its own.
void ConfigPanel::createWidgets() {
    providerSelect_ = new SelectBox(this);
    providerSelect_->setObjectName(QStringLiteral("providerSelect"));
    QStringList providerOptions;
    for (const auto& [key, id] : kProviderOptions) {
        providerOptions << qT(key);
    }
    providerSelect_->setOptions(providerOptions);
    providerSelect_->setSelected(providerOptions.first());  // no handler yet

    apiKeyEntry_ = new PasswordEntry(this);
    apiKeyEntry_->setObjectName(QStringLiteral("apiKeyEntry"));
    apiKeyEntry_->setPlaceholderText(qT("placeholder.apiKey"));
    apiBaseEntry_ = new QLineEdit(this);
    apiBaseEntry_->setObjectName(QStringLiteral("apiBaseEntry"));
    apiBaseEntry_->setPlaceholderText(qT("placeholder.apiBase"));
    modelSelect_ = new SelectBox(this);
    modelSelect_->setObjectName(QStringLiteral("modelSelect"));
    modelEntry_ = new QLineEdit(this);
    modelEntry_->setObjectName(QStringLiteral("modelEntry"));
    modelEntry_->setPlaceholderText(qT("placeholder.model"));

    panelReady_ = false;
    languageSelect_ = new SelectBox(this);
    languageSelect_->setObjectName(QStringLiteral("languageSelect"));
    chineseOption_ = qT("language.chinese");
    languageSelect_->setOptions({qT("language.english"), chineseOption_});
    // Measuring the options would load a Chinese font for "中文" alone at
    // every start in English; the options are short, a fixed width fits them.
    languageSelect_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    languageSelect_->setMinimumContentsLength(10);
    languageSelect_->setOnChanged([this](const QString& option) { onLanguageChosen(option); });

    providerSelect_->setOnChanged(
        [this](const QString& option) { fillProviderFields(providerOf(option)); });

    saveButton_ = makeButton("button.saveConfig", "saveButton");
    connect(saveButton_, &QPushButton::clicked, this, &ConfigPanel::onSave);
}

void ConfigPanel::showCurrentProvider() {
    const std::string current = app_.cfg.GetCurrentProvider();
    if (current.empty()) {
        fillProviderFields("openai");
        return;
    }
    for (std::size_t i = 0; i < kProviderOptions.size(); ++i) {
        if (current == kProviderOptions[i].second) {
            providerSelect_->setSelected(providerSelect_->itemText(static_cast<int>(i)));
        }
    }
    fillProviderFields(current);
}

void ConfigPanel::showConfiguredLanguage() {
    const bool chinese = app_.cfg.GetLanguage() == "zh_CN";
    languageSelect_->setSelected(chinese ? chineseOption_ : languageSelect_->itemText(0));
}

void ConfigPanel::layOut() {
    auto* modelStack = new QWidget;
    modelStack->setObjectName(QStringLiteral("modelStack"));
    auto* stack = new QGridLayout(modelStack);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(modelSelect_, 0, 0);  // both in one place; one is hidden after a fill
    stack->addWidget(modelEntry_, 0, 0);
    modelSelect_->setAccessibleName(qT("form.model"));
    modelEntry_->setAccessibleName(qT("form.model"));

    auto* providerForm = new QFormLayout;
    providerForm->addRow(labelFor("form.provider", providerSelect_), providerSelect_);
    providerForm->addRow(labelFor("form.apiKey", apiKeyEntry_), apiKeyEntry_);
    providerForm->addRow(labelFor("form.apiBase", apiBaseEntry_), apiBaseEntry_);
    providerForm->addRow(labelFor("form.model", modelEntry_), modelStack);

    auto* languageForm = new QFormLayout;
    languageForm->addRow(labelFor("form.language", languageSelect_), languageSelect_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(saveButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeCard(qT("section.provider"), providerForm));
    layout->addWidget(makeSeparator());
    layout->addWidget(makeCard(qT("section.language"), languageForm));
    layout->addWidget(makeSeparator());
    layout->addWidget(makeCard(qT("section.actions"), actions));
    layout->addStretch(1);

    setTabOrder(providerSelect_, apiKeyEntry_);
    setTabOrder(apiKeyEntry_, apiBaseEntry_);
    setTabOrder(apiBaseEntry_, modelSelect_);
    setTabOrder(modelSelect_, modelEntry_);
    setTabOrder(modelEntry_, languageSelect_);
    setTabOrder(languageSelect_, saveButton_);
}

std::string ConfigPanel::providerOf(const QString& option) const {
    for (int i = 0; i < providerSelect_->count(); ++i) {
        if (providerSelect_->itemText(i) == option) {
            return kProviderOptions[static_cast<std::size_t>(i)].second;
        }
    }
    return {};
}

void ConfigPanel::fillProviderFields(const std::string& provider) {
    const auto info = config::GetProviderInfo(provider);
    if (!info) {
        return;
    }
    modelSelect_->setVisible(!info->CustomModel);
    modelEntry_->setVisible(info->CustomModel);
    if (info->CustomModel) {
        modelEntry_->setPlaceholderText(qT("placeholder.model"));
    } else {
        modelSelect_->setOptions(services::toQList(info->Models));
        modelSelect_->setSelected(toQ(info->DefaultModel));
    }
    apiBaseEntry_->setText(toQ(info->APIBase));

    const auto stored = app_.cfg.GetProviderConfig(provider);
    if (!stored) {
        return;
    }
    apiKeyEntry_->setText(toQ(stored->APIKey));
    if (!stored->APIBase.empty()) {
        apiBaseEntry_->setText(toQ(stored->APIBase));
    }
    if (info->CustomModel) {
        modelEntry_->setText(toQ(stored->Model));
    } else {
        modelSelect_->setSelected(toQ(stored->Model));
    }
}

void ConfigPanel::onSave() {
    const std::string provider = providerOf(providerSelect_->selected());
    if (provider.empty()) {
        showError(app_.window.get(), qT("error.selectProvider"));
        return;
    }
    const QString apiKey = apiKeyEntry_->text();
    if (apiKey.isEmpty()) {
        showError(app_.window.get(), qT("error.enterApiKey"));
        return;
    }
    const auto info = config::GetProviderInfo(provider);
    QString model;
    if (info && info->CustomModel) {
        model = modelEntry_->text();
        if (model.isEmpty()) {
            showError(app_.window.get(), qT("error.enterModel"));
            return;
        }
    } else {
        model = modelSelect_->selected();
        if (model.isEmpty()) {
            showError(app_.window.get(), qT("error.selectModel"));
            return;
        }
    }
    // Both changes take effect even when writing the file fails; the first
    // failure is what the user is told.
    const Status stored = app_.cfg.SaveProviderConfig(provider, fromQ(apiKey), fromQ(model),
                                                      fromQ(apiBaseEntry_->text()));
    const Status current = app_.cfg.SetCurrentProvider(provider);
    reportSave(stored ? current : stored);
}

void ConfigPanel::onLanguageChosen(const QString& option) {
    if (!panelReady_) {
        return;
    }
    const std::string code = option == chineseOption_ ? "zh_CN" : "en_US";
    (void)i18n::SetLanguage(code);  // only supported codes reach here
    applyQtLanguage(code);
    reportSave(app_.cfg.SetLanguage(code));
}

// Says whether the settings reached the file, in the current language.
void ConfigPanel::reportSave(const Status& saved) {
    if (!saved) {
        showError(app_.window.get(),
                  qT("error.saveConfig") + QStringLiteral(": ") + toQ(saved.error().text()));
        return;
    }
    showInformation(app_.window.get(), qT("dialog.title.success"), qT("success.saved"));
}

}  // namespace velnarod::gui
