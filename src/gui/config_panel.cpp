#include "config_panel.h"

#include "ai/model_list.h"
#include "ai/service_address.h"
#include "app.h"
#include "ascii.h"
#include "config/provider_info.h"
#include "dialogs.h"
#include "i18n/i18n.h"
#include "key_store_option.h"
#include "panel_layout.h"
#include "password_entry.h"
#include "python_section.h"
#include "qt_text.h"
#include "qt_translations.h"
#include "select_box.h"
#include "service_checks.h"
#include "stored_keys.h"
#include "text.h"

#include <array>
#include <utility>

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velnarod::gui {
namespace {

// The options of the provider select, in order: catalogue key, identifier.
constexpr std::array<std::pair<const char*, const char*>, 4> kProviderOptions{{
    {"provider.openai", "openai"},
    {"provider.bailian", "dashscope"},
    {"provider.zhipu", "bigmodel"},
    {"provider.local", "local"},
}};

std::vector<std::pair<std::string, std::string>> suggestionsOf(const std::string& provider) {
    const auto info = config::GetProviderInfo(provider);
    return info ? info->SuggestedBases : std::vector<std::pair<std::string, std::string>>{};
}

// A suggested base URL as its option reads: the server's name and the URL.
QString suggestionText(const std::pair<std::string, std::string>& suggestion) {
    return toQ(suggestion.first) + QStringLiteral(" — ") + toQ(suggestion.second);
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
    keyStoreOption_ = new KeyStoreOption(app_.keys, app_.cfg.KeysInSystemStore(), this);
    connect(&app_.keys, &StoredKeys::changed, this, &ConfigPanel::showReadKey);
    apiBaseEntry_ = new QLineEdit(this);
    apiBaseEntry_->setObjectName(QStringLiteral("apiBaseEntry"));
    apiBaseEntry_->setPlaceholderText(qT("placeholder.apiBase"));
    modelSelect_ = new SelectBox(this);
    modelSelect_->setObjectName(QStringLiteral("modelSelect"));
    modelEntry_ = new QLineEdit(this);
    modelEntry_->setObjectName(QStringLiteral("modelEntry"));
    modelEntry_->setPlaceholderText(qT("placeholder.model"));
    baseSuggestionSelect_ = new SelectBox(this);
    baseSuggestionSelect_->setObjectName(QStringLiteral("apiBaseSuggestionSelect"));
    checks_ = new ServiceChecks(
        app_, [this] { return typedSettings(); }, this);
    connect(checks_, &ServiceChecks::modelsListed, this, &ConfigPanel::onModelsListed);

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
    baseSuggestionSelect_->setOnChanged([this](const QString& option) {
        for (const auto& suggestion : suggestionsOf(shownProvider_)) {
            if (suggestionText(suggestion) == option) {
                apiBaseEntry_->setText(toQ(suggestion.second));
                checks_->listModels(false);
            }
        }
    });
    connect(apiBaseEntry_, &QLineEdit::editingFinished, this, [this] {
        if (apiBaseEntry_->isModified()) {
            apiBaseEntry_->setModified(false);
            checks_->listModels(false);
        }
    });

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
    auto* modelRow = new QHBoxLayout;
    modelRow->addWidget(modelSelect_, 1);
    modelRow->addWidget(checks_->refreshButton());
    modelSelect_->setAccessibleName(qT("form.model"));
    modelEntry_->setAccessibleName(qT("form.otherModel"));
    baseSuggestionSelect_->setAccessibleName(qT("form.localServer"));

    providerForm_ = new QFormLayout;
    auto* providerForm = providerForm_;
    providerForm->addRow(labelFor("form.provider", providerSelect_), providerSelect_);
    providerForm->addRow(labelFor("form.apiKey", apiKeyEntry_), apiKeyEntry_);
    providerForm->addRow(QString(), keyStoreOption_);
    providerForm->addRow(labelFor("form.apiBase", apiBaseEntry_), apiBaseEntry_);
    providerForm->addRow(labelFor("form.localServer", baseSuggestionSelect_),
                         baseSuggestionSelect_);
    providerForm->addRow(labelFor("form.model", modelSelect_), modelRow);
    providerForm->addRow(QString(), checks_->modelNote());
    providerForm->addRow(labelFor("form.otherModel", modelEntry_), modelEntry_);
    showBaseSuggestions(shownProvider_);

    auto* languageForm = new QFormLayout;
    languageForm->addRow(labelFor("form.language", languageSelect_), languageSelect_);

    auto* actions = new QHBoxLayout;
    actions->addWidget(checks_->testButton());
    actions->addWidget(checks_->connectionNote(), 1);
    actions->addWidget(saveButton_);

    auto* layout = new QVBoxLayout(this);
    // Taller than the window on a small screen, the page scrolls: its
    // minimum keeps the scroll area from squashing its fields.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(makeCard(qT("section.provider"), providerForm));
    layout->addWidget(makeSeparator());
    layout->addWidget(makeCard(qT("section.language"), languageForm));
    layout->addWidget(makeSeparator());
    layout->addWidget(new PythonSection(app_, this));
    layout->addWidget(makeSeparator());
    layout->addWidget(makeCard(qT("section.actions"), actions));
    layout->addStretch(1);

    setTabOrder(providerSelect_, apiKeyEntry_);
    setTabOrder(apiKeyEntry_, keyStoreOption_->checkBox());
    setTabOrder(keyStoreOption_->checkBox(), apiBaseEntry_);
    setTabOrder(apiBaseEntry_, baseSuggestionSelect_);
    setTabOrder(baseSuggestionSelect_, modelSelect_);
    setTabOrder(modelSelect_, checks_->refreshButton());
    setTabOrder(checks_->refreshButton(), modelEntry_);
    setTabOrder(modelEntry_, languageSelect_);
    setTabOrder(languageSelect_, checks_->testButton());
    setTabOrder(checks_->testButton(), saveButton_);
}

std::string ConfigPanel::providerOf(const QString& option) const {
    for (int i = 0; i < providerSelect_->count(); ++i) {
        if (providerSelect_->itemText(i) == option) {
            return kProviderOptions[static_cast<std::size_t>(i)].second;
        }
    }
    return {};
}

// After a fill both model fields show: the select with the catalogue's
// models (and the service's, once listed), and the entry for any other id.
void ConfigPanel::fillProviderFields(const std::string& provider) {
    const auto info = config::GetProviderInfo(provider);
    if (!info) {
        return;
    }
    checks_->reset();
    shownProvider_ = provider;
    catalogueModels_ = info->Models;
    modelSelect_->setOptions(services::toQList(info->Models));
    modelSelect_->setSelected(toQ(info->DefaultModel));
    modelSelect_->show();
    modelEntry_->show();
    // An id typed for another provider is no model of this one.
    modelEntry_->clear();
    modelEntry_->setPlaceholderText(
        qT(info->CustomModel ? "placeholder.model" : "placeholder.otherModel"));
    showBaseSuggestions(provider);
    apiBaseEntry_->setText(toQ(info->APIBase));

    if (const auto stored = app_.cfg.GetProviderConfig(provider)) {
        apiKeyEntry_->setText(toQ(stored->APIKey));
        if (!stored->APIBase.empty()) {
            apiBaseEntry_->setText(toQ(stored->APIBase));
        }
        showStoredModel(stored->Model);
    }
    // The panel's own first fill asks nothing: opening the settings sends
    // no key anywhere.
    if (panelReady_) {
        checks_->listModels(false);
    }
}

void ConfigPanel::showBaseSuggestions(const std::string& provider) {
    QStringList options;
    for (const auto& suggestion : suggestionsOf(provider)) {
        options << suggestionText(suggestion);
    }
    baseSuggestionSelect_->setOptions(options);
    if (providerForm_ != nullptr) {
        providerForm_->setRowVisible(baseSuggestionSelect_, !options.isEmpty());
    }
}

// A model the select does not offer is shown as the other model id, so that
// saving again keeps it.
void ConfigPanel::showStoredModel(const std::string& model) {
    const QString id = toQ(model);
    if (modelSelect_->findText(id, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        modelSelect_->setSelected(id);
    } else {
        modelEntry_->setText(id);
    }
}

// The catalogue's models stay first; the choice stays, and a typed id that
// the service lists becomes the choice.
void ConfigPanel::onModelsListed(const std::vector<std::string>& listed) {
    const QString chosen = modelSelect_->selected();
    modelSelect_->setOptions(services::toQList(ai::mergeModels(catalogueModels_, listed)));
    modelSelect_->setSelected(chosen);
    const QString typed = modelEntry_->text();
    if (modelSelect_->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        modelSelect_->setSelected(typed);
        modelEntry_->clear();
    }
}

TypedSettings ConfigPanel::typedSettings() const {
    const QString other = modelEntry_->text();
    return {providerOf(providerSelect_->selected()), fromQ(apiBaseEntry_->text()),
            fromQ(apiKeyEntry_->text()), fromQ(other.isEmpty() ? modelSelect_->selected() : other)};
}

void ConfigPanel::onSave() {
    const TypedSettings typed = typedSettings();
    if (typed.provider.empty()) {
        showError(app_.window.get(), qT("error.selectProvider"));
        return;
    }
    if (typed.apiKey.empty() && !config::keyOptional(typed.provider)) {
        showError(app_.window.get(), qT("error.enterApiKey"));
        return;
    }
    // A pasted line break would end the request's header early.
    if (hasAsciiControl(typed.apiKey)) {
        showError(app_.window.get(), qT("error.apiKeyControl"));
        return;
    }
    if (typed.model.empty()) {
        const auto info = config::GetProviderInfo(typed.provider);
        showError(app_.window.get(),
                  qT(info && info->CustomModel ? "error.enterModel" : "error.selectModel"));
        return;
    }
    confirmPlainHttp(ServiceChecks::baseOf(typed), [this, typed] { store(typed); });
}

void ConfigPanel::confirmPlainHttp(const std::string& base, std::function<void()> then) {
    if (!ai::sendsInClear(base) || app_.plainHttpAccepted.contains(base)) {
        return then();
    }
    auto* box = new QMessageBox(QMessageBox::Warning, qT("dialog.title.plainHttp"),
                                qTf("dialog.plainHttp", base), QMessageBox::Yes | QMessageBox::No,
                                app_.window.get());
    box->setObjectName(QStringLiteral("plainHttpDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, base, then = std::move(then)](int answer) {
        if (answer == QMessageBox::Yes) {
            app_.plainHttpAccepted.insert(base);
            then();
        }
    });
    box->open();
}

void ConfigPanel::store(const TypedSettings& typed) {
    // Both changes take effect even when writing the file fails; the first
    // failure is what the user is told.
    // The configuration outlives the panel, which may be gone once the
    // store has answered.
    auto writeFile = [&cfg = app_.cfg, typed]() -> Status {
        const Status stored =
            cfg.SaveProviderConfig(typed.provider, typed.apiKey, typed.model, typed.apiBase);
        const Status current = cfg.SetCurrentProvider(typed.provider);
        return stored ? current : stored;
    };
    // The store answers later: one save at a time.
    saveButton_->setEnabled(false);
    app_.keys.save(keyStoreOption_->isChecked(), typed.provider, typed.apiKey, writeFile,
                   [panel = QPointer(this)](const Status& saved) {
                       if (panel) {
                           panel->saveButton_->setEnabled(true);
                           panel->reportSave(saved);
                       }
                   });
}

// Keys read from the store after the panel opened fill an entry still empty.
void ConfigPanel::showReadKey() {
    const auto stored = app_.cfg.GetProviderConfig(shownProvider_);
    if (stored && apiKeyEntry_->text().isEmpty() && !apiKeyEntry_->isModified()) {
        apiKeyEntry_->setText(toQ(stored->APIKey));
    }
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
