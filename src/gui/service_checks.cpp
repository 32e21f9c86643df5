/*
 * Asks a provider two things in the background with the settings as they stand in the form: which
 * models it offers and whether a test request gets through. Both checks take the same path: drop
 * the earlier job, read the form through typed_, let refusal() decide whether a request may go
 * out, hand a job to app_.jobs and put the outcome in that check's label. Each check has its own
 * job pointer and label, so one can be replaced while the other runs.
 */
#include "service_checks.h"

#include "ai/error_advice.h"
#include "ai/service_address.h"
#include "app.h"
#include "config/provider_info.h"
#include "connection_test_job.h"
#include "model_list_job.h"
#include "panel_layout.h"
#include "text.h"

#include <memory>

#include <QLabel>
#include <QPushButton>

namespace velnarod::gui {
namespace {

QLabel* makeNote(const char* objectName, QWidget* parent) {
    auto* note = new QLabel(parent);
    note->setObjectName(QString::fromLatin1(objectName));
    note->setTextFormat(Qt::PlainText);  // may carry a server's words
    note->setWordWrap(true);
    // An empty wrapping label asks for eighty average characters, wider
    // than a small screen with some fonts: the note wraps in the width the
    // page has instead.
    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return note;
}

// The error and, on a line of its own, what to do about it.
QString failureText(const Error& error) {
    QString text = toQ(error.text());
    if (const std::string advice = ai::adviceText(error); !advice.empty()) {
        text += QStringLiteral("\n") + toQ(advice);
    }
    return text;
}

// What a running job would still say is not wanted; the host deletes it.
template <typename JobType>
void drop(QPointer<JobType>& job, QObject* receiver) {
    // The pointer turns null by itself when the job is deleted, so one that has already gone is
    // skipped.
    if (job) {
        // Disconnected before the cancel, so that a finished signal caused by it cannot reach the
        // receiver's slot.
        job->disconnect(receiver);
        job->cancel();
        job = nullptr;
    }
}

}  // namespace

ServiceChecks::ServiceChecks(App& app, Source typed, QWidget* parent)
    : QObject(parent), app_(app), typed_(std::move(typed)),
      refreshButton_(makeButton("button.refreshModels", "refreshModelsButton")),
      modelNote_(makeNote("modelListNoteLabel", parent)),
      testButton_(makeButton("button.testConnection", "testConnectionButton")),
      connectionNote_(makeNote("connectionNoteLabel", parent)) {
    // The buttons are made without a parent, unlike the notes, so they get theirs here.
    refreshButton_->setParent(parent);
    testButton_->setParent(parent);
    modelNote_->setAccessibleName(qT("form.model"));
    connectionNote_->setAccessibleName(qT("button.testConnection"));
    connect(refreshButton_, &QPushButton::clicked, this, [this] { listModels(true); });
    connect(testButton_, &QPushButton::clicked, this, &ServiceChecks::testConnection);
}

// The host cancels the jobs still running.
ServiceChecks::~ServiceChecks() = default;

// A typed URL wins over the provider's own. The result is empty when nothing is typed and the
// provider is unknown.
std::string ServiceChecks::baseOf(const TypedSettings& typed) {
    if (!typed.apiBase.empty()) {
        return typed.apiBase;
    }
    const auto info = config::GetProviderInfo(typed.provider);
    return info ? info->APIBase : std::string();
}

// The key is checked first, so a missing key is named even when the address would need confirming
// too. Consent to plain HTTP is looked up by base URL: having accepted one says nothing about
// another.
QString ServiceChecks::refusal(const TypedSettings& typed) const {
    if (typed.apiKey.empty() && !config::keyOptional(typed.provider)) {
        return qT("error.enterApiKey");
    }
    const std::string base = baseOf(typed);
    if (ai::sendsInClear(base) && !app_.plainHttpAccepted.contains(base)) {
        return qT("connection.confirmPlainHttp");
    }
    return {};
}

void ServiceChecks::reset() {
    drop(listJob_, this);
    drop(testJob_, this);
    modelNote_->clear();
    connectionNote_->clear();
    // A dropped test no longer reaches onTestFinished(), which would have enabled the button
    // again.
    testButton_->setEnabled(true);
}

void ServiceChecks::listModels(bool byUser) {
    // Dropped before the settings are checked, so that a list asked for with older settings cannot
    // arrive after a refusal.
    drop(listJob_, this);
    const TypedSettings typed = typed_();
    if (const QString why = refusal(typed); !why.isEmpty()) {
        modelNote_->setText(byUser ? why : QString());
        return;
    }
    modelNote_->setText(qT("models.listing"));
    listJob_ = &app_.jobs.adopt(
        std::make_unique<services::ModelListJob>(baseOf(typed), typed.apiKey), this);
    // Connected before start(), so that a job that ends at once is still heard.
    connect(listJob_, &services::Job::finished, this, &ServiceChecks::onListFinished);
    listJob_->start();
}

void ServiceChecks::onListFinished() {
    if (listJob_->wasCancelled()) {
        return;  // the window closes
    }
    if (listJob_->failure()) {
        modelNote_->setText(
            qTf("models.listFailed", failureText(*listJob_->failure()).toStdString()));
        return;
    }
    const std::vector<std::string> models = listJob_->value();
    // An empty list is an answer too: the note says 0 and modelsListed still goes out, so
    // receivers must cope with no models.
    modelNote_->setText(qTf("models.listed", static_cast<int>(models.size())));
    emit modelsListed(models);
}

void ServiceChecks::testConnection() {
    drop(testJob_, this);
    const TypedSettings typed = typed_();
    QString why = refusal(typed);
    if (why.isEmpty() && typed.model.empty()) {
        why = qT("error.enterModel");
    }
    if (!why.isEmpty()) {
        connectionNote_->setText(why);
        return;
    }
    connectionNote_->setText(qT("connection.testing"));
    // Disabled only past the refusals, which leave the button usable. onTestFinished() or reset()
    // enables it again.
    testButton_->setEnabled(false);
    testJob_ = &app_.jobs.adopt(
        std::make_unique<services::ConnectionTestJob>(baseOf(typed), typed.apiKey, typed.model),
        this);
    connect(testJob_, &services::Job::finished, this, &ServiceChecks::onTestFinished);
    testJob_->start();
}

void ServiceChecks::onTestFinished() {
    if (testJob_->wasCancelled()) {
        return;  // the window closes
    }
    // Comes before the outcome is looked at, so that a failed test can be repeated as well.
    testButton_->setEnabled(true);
    if (testJob_->failure()) {
        connectionNote_->setText(
            qTf("connection.failed", failureText(*testJob_->failure()).toStdString()));
        return;
    }
    connectionNote_->setText(qTf("connection.ok", static_cast<int>(testJob_->value().count())));
}

}  // namespace velnarod::gui
