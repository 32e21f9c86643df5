/*
 * Runs a Python set-up from a dialog that first shows what would be done. The constructor builds
 * the widgets and showPlan() describes the plan; start() checks the package index, stores the
 * choices, builds the plan again and hands it to a job owned by app_.jobs. The job reports through
 * signals: progress goes to the bar and the details, and the end goes to onFinished(), which shows
 * the outcome and passes a working interpreter to the caller. job_ is set only while a set-up
 * runs, and this decides what the cancel button does.
 */
#include "python_setup_dialog.h"

#include "app.h"
#include "check/python_setup.h"
#include "python_setup_job.h"
#include "text.h"

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velnarod::gui {
namespace {

// The space goes before each word once there is text, so there is none at either end: {"a", "b"}
// gives "a b", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// The dialog's widgets and the one set-up it may run at a time.
class PythonSetupDialog : public QDialog {
public:
    PythonSetupDialog(App& app, QWidget* parent, QString base,
                      std::function<void(const QString&)> onReady);

private:
    void buildPlan(QVBoxLayout* layout);
    void buildIndexChoice(QVBoxLayout* layout);
    void buildProgress(QVBoxLayout* layout);
    services::PythonSetupPlan plan() const;
    void showPlan();
    void onIndexChosen();
    std::optional<std::string> chosenIndex() const;
    void start();
    void onFinished();
    void setRunning(bool running);
    void onCancelOrClose();

    App& app_;
    const QString base_;
    std::function<void(const QString&)> onReady_;
    QLabel* plan_ = nullptr;
    QComboBox* indexSelect_ = nullptr;
    QLineEdit* indexEntry_ = nullptr;
    QLabel* indexEntryLabel_ = nullptr;
    QCheckBox* starterCheck_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* detailsButton_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPointer<services::PythonSetupJob> job_;
};

PythonSetupDialog::PythonSetupDialog(App& app, QWidget* parent, QString base,
                                     std::function<void(const QString&)> onReady)
    : QDialog(parent), app_(app), base_(std::move(base)), onReady_(std::move(onReady)) {
    setObjectName(QStringLiteral("pythonSetupDialog"));
    setWindowTitle(qT("setup.title"));
    setWindowModality(Qt::WindowModal);
    // The dialog frees itself when it closes, so nobody has to keep a pointer to it, and a pointer
    // that is kept goes stale then.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    buildPlan(layout);
    buildIndexChoice(layout);
    buildProgress(layout);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    startButton_ = new QPushButton(qT("setup.start"), this);
    startButton_->setObjectName(QStringLiteral("setupStartButton"));
    startButton_->setDefault(true);
    cancelButton_ = new QPushButton(qT("setup.cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("setupCancelButton"));
    buttons->addWidget(startButton_);
    buttons->addWidget(cancelButton_);
    layout->addLayout(buttons);
    connect(startButton_, &QPushButton::clicked, this, [this] { start(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { onCancelOrClose(); });
    // Has to follow buildPlan(), because it writes to plan_ and reads starterCheck_, which are
    // null before.
    showPlan();
}

void PythonSetupDialog::buildPlan(QVBoxLayout* layout) {
    auto* intro = new QLabel(qT("setup.intro"), this);
    intro->setObjectName(QStringLiteral("setupIntroLabel"));
    intro->setWordWrap(true);
    plan_ = new QLabel(this);
    plan_->setObjectName(QStringLiteral("setupPlanLabel"));
    plan_->setTextFormat(Qt::PlainText);
    plan_->setWordWrap(true);
    plan_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    starterCheck_ = new QCheckBox(qT("setup.starter"), this);
    starterCheck_->setObjectName(QStringLiteral("starterCheckBox"));
    starterCheck_->setAccessibleName(qT("setup.starter"));
    // Ticked before the signal is connected, so loading the saved choice does not redraw the plan;
    // the constructor draws it once at the end.
    starterCheck_->setChecked(app_.cfg.PythonSetup.DataScienceStarter);
    connect(starterCheck_, &QCheckBox::toggled, this, [this] { showPlan(); });
    layout->addWidget(intro);
    layout->addWidget(plan_);
    layout->addWidget(starterCheck_);
}

// Fills the list so that the data of an entry is the index address itself, with "custom" as a
// marker meaning that the address is in the text field. chosenIndex() and onIndexChosen() depend
// on this marker.
void PythonSetupDialog::buildIndexChoice(QVBoxLayout* layout) {
    auto* label = new QLabel(qT("setup.indexLabel"), this);
    indexSelect_ = new QComboBox(this);
    indexSelect_->setObjectName(QStringLiteral("packageIndexSelect"));
    indexSelect_->setAccessibleName(qT("setup.indexLabel"));
    label->setBuddy(indexSelect_);
    indexSelect_->addItem(qT("setup.index.pypi"), QString());
    for (const check::PackageMirror& mirror : check::kPackageMirrors) {
        indexSelect_->addItem(qT(mirror.key), toQ(std::string(mirror.url)));
    }
    indexSelect_->addItem(qT("setup.index.custom"), QStringLiteral("custom"));
    indexEntryLabel_ = new QLabel(qT("setup.customIndexLabel"), this);
    indexEntry_ = new QLineEdit(this);
    indexEntry_->setObjectName(QStringLiteral("packageIndexEntry"));
    indexEntry_->setAccessibleName(qT("setup.customIndexLabel"));
    indexEntry_->setPlaceholderText(QStringLiteral("https://"));
    indexEntryLabel_->setBuddy(indexEntry_);
    const QString saved = toQ(app_.cfg.PythonSetup.PackageIndex);
    int chosen = indexSelect_->findData(saved);
    // A saved address that no entry carries must be the user's own, so the custom entry is chosen
    // and the field filled. That entry is taken by position and must stay the last one added: with
    // three mirrors there are five entries, and count() - 1 gives 4.
    if (chosen < 0) {
        chosen = indexSelect_->count() - 1;
        indexEntry_->setText(saved);
    }
    indexSelect_->setCurrentIndex(chosen);
    connect(indexSelect_, &QComboBox::currentIndexChanged, this, [this] { onIndexChosen(); });
    auto* row = new QHBoxLayout();
    row->addWidget(label);
    row->addWidget(indexSelect_, 1);
    layout->addLayout(row);
    auto* entryRow = new QHBoxLayout();
    entryRow->addWidget(indexEntryLabel_);
    entryRow->addWidget(indexEntry_, 1);
    layout->addLayout(entryRow);
    // Called by hand because the signal was connected after the index was set. Without it the text
    // field would be visible at first whatever the entry chosen.
    onIndexChosen();
}

void PythonSetupDialog::buildProgress(QVBoxLayout* layout) {
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("setupProgressBar"));
    progressBar_->setAccessibleName(qT("setup.progress"));
    // A range for the idle bar only; the first progress report replaces it with the job's own
    // total.
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("setupStatusLabel"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailsButton_ = new QPushButton(qT("setup.details"), this);
    detailsButton_->setObjectName(QStringLiteral("setupDetailsButton"));
    detailsButton_->setCheckable(true);
    details_ = new QPlainTextEdit(this);
    details_->setObjectName(QStringLiteral("setupDetailsView"));
    details_->setAccessibleName(qT("setup.output"));
    details_->setReadOnly(true);
    // Keeps the newest 2000 lines and drops the oldest, so a long output cannot grow without
    // limit. Lines are collected while the view is hidden as well.
    details_->setMaximumBlockCount(2000);
    details_->hide();
    connect(detailsButton_, &QPushButton::toggled, details_, &QWidget::setVisible);
    layout->addWidget(progressBar_);
    layout->addWidget(status_);
    layout->addWidget(detailsButton_, 0, Qt::AlignLeft);
    layout->addWidget(details_, 1);
}

// Takes the tick box as it is now but the other settings, the package index among them, from
// app_.cfg. An index chosen in the dialog therefore counts only after start() has stored it.
services::PythonSetupPlan PythonSetupDialog::plan() const {
    config::PythonSetupConfig settings = app_.cfg.PythonSetup;
    settings.DataScienceStarter = starterCheck_->isChecked();
    services::PythonSetupPlan plan = services::pythonSetupPlan(settings, base_);
    // An optional hook that may change the plan. It is applied here so that the plan shown and the
    // plan run both pass through it.
    if (app_.adjustSetupPlan) {
        app_.adjustSetupPlan(plan);
    }
    return plan;
}

// Runs again whenever the tick box changes, since that can change the packages. The text names
// either the installer and the target folder, or the Python to build on and the target folder.
void PythonSetupDialog::showPlan() {
    const auto plan = this->plan();
    QString text = plan.installsPython
                       ? qTf("setup.planInstall", std::string(check::kWindowsPythonVersion),
                             fromQ(plan.installerUrl), fromQ(plan.home))
                       : qTf("setup.planVenv", fromQ(plan.base), fromQ(plan.home));
    text += QStringLiteral("\n") + qTf("setup.packages", joined(plan.packages));
    plan_->setText(text);
}

void PythonSetupDialog::onIndexChosen() {
    const bool custom = indexSelect_->currentData().toString() == QLatin1String("custom");
    indexEntryLabel_->setVisible(custom);
    indexEntry_->setVisible(custom);
}

// Gives nullopt only for a custom address that isSecureUrl() refuses. Spaces around the typed text
// are cut off first; the built-in entries are returned without this check.
std::optional<std::string> PythonSetupDialog::chosenIndex() const {
    const QString data = indexSelect_->currentData().toString();
    if (data != QLatin1String("custom")) {
        return fromQ(data);
    }
    const std::string url = fromQ(indexEntry_->text().trimmed());
    if (!check::isSecureUrl(url)) {
        return std::nullopt;
    }
    return url;
}

// A refused address ends the start before anything is stored or run, and the dialog stays ready
// for another try.
void PythonSetupDialog::start() {
    const auto index = chosenIndex();
    if (!index) {
        status_->setText(qT("setup.badIndex"));
        indexEntry_->setFocus();
        return;
    }
    // A settings file that cannot be written does not stop the set-up.
    (void)app_.cfg.SetPackageIndex(*index);
    (void)app_.cfg.SetDataScienceStarter(starterCheck_->isChecked());
    details_->clear();
    // The job host owns the job from here on. job_ is a QPointer, so it turns null if the job is
    // deleted elsewhere. plan() must come after the index was stored above, because it reads it
    // from app_.cfg.
    job_ = &app_.jobs.adopt(std::make_unique<services::PythonSetupJob>(plan()), this);
    connect(job_.data(), &services::Job::progressed, this,
            [this](int done, int total, const QString& note) {
                // The total is set at each report, as the job may change it. A total of 0 would
                // turn the bar into Qt's busy indicator.
                progressBar_->setRange(0, total);
                progressBar_->setValue(done);
                if (!note.isEmpty()) {
                    details_->appendPlainText(note);
                }
            });
    connect(job_.data(), &services::Job::finished, this, [this] { onFinished(); });
    setRunning(true);
    status_->setText(qT("setup.running"));
    // Started last, when the signals are connected and the widgets locked, so even a job that ends
    // at once finds the dialog prepared.
    job_->start();
}

// Handles the three outcomes. After a cancel or a failure the start button works again and a new
// job can be made; after a success it is hidden, so this dialog sets up one Python at most.
void PythonSetupDialog::onFinished() {
    services::PythonSetupJob* job = job_;
    // Cleared first, so the cancel button closes the dialog from now on. The local pointer is kept
    // to read the result.
    job_ = nullptr;
    setRunning(false);
    // Asked before failure(), so a cancelled set-up is reported as cancelled even if the job also
    // holds an error.
    if (job->wasCancelled()) {
        progressBar_->setValue(0);
        status_->setText(qT("setup.cancelled"));
        return;
    }
    if (job->failure()) {
        status_->setText(qTf("setup.failed", job->failure()->text()));
        details_->appendPlainText(toQ(job->failure()->text()));
        return;
    }
    const QString interpreter = job->value();
    status_->setText(qTf("setup.ready", fromQ(interpreter)));
    startButton_->hide();
    cancelButton_->setText(qT("setup.close"));
    // Comes last, when the dialog already shows its final state, because the callback runs the
    // caller's code. The dialog stays open until the user closes it.
    if (onReady_) {
        onReady_(interpreter);
    }
}

// Locks the choices while a job runs, since its plan is already fixed and a change would have no
// effect on it. The details button stays usable.
void PythonSetupDialog::setRunning(bool running) {
    startButton_->setEnabled(!running);
    indexSelect_->setEnabled(!running);
    indexEntry_->setEnabled(!running);
    starterCheck_->setEnabled(!running);
    cancelButton_->setText(running ? qT("setup.cancel") : qT("setup.close"));
}

// Cancel while it runs stops the set-up and keeps the dialog open for the
// outcome; otherwise it closes the dialog. Closing it by the window's own
// button deletes the dialog, and the job host cancels its running job.
void PythonSetupDialog::onCancelOrClose() {
    if (job_) {
        job_->cancel();
        return;
    }
    reject();
}

}  // namespace

void openPythonSetup(App& app, QWidget* parent, const QString& base,
                     std::function<void(const QString& interpreter)> onReady) {
    // open() returns at once, so the outcome reaches the caller only through onReady.
    auto* dialog = new PythonSetupDialog(app, parent, base, std::move(onReady));
    dialog->open();
}

}  // namespace velnarod::gui
