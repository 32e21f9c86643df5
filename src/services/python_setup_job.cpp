/*
 * Runs a set-up as a chain of weighted steps, each of which starts a download or a child process
 * and returns. planSteps() picks the steps from the plan and the state of the home; next() then
 * runs them one after another as each reports its end, until finishSetup() writes the marker.
 * Failures go through failWith(), which shares its cleaning up with cancelling: abort() gives up
 * whatever runs and removes the home if madeHome_ says that this job made it. At most one of
 * child_ and download_ is held at a time.
 */
#include "python_setup_job.h"

#include "check/python_setup.h"
#include "file_download.h"
#include "install_job.h"
#include "python_paths.h"
#include "qt_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace velnarod::services {
namespace {

constexpr int kSpan = 1000;  // the whole set-up's progress

std::string text(const QString& s) {
    return s.toStdString();
}

#ifndef Q_OS_WIN
// When neither place has a Python, the system path is returned all the same, so the venv step has
// a named program to start instead of an empty one.
QString linuxBase() {
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo::exists(system)) {
        return system;
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"));
    return found.isEmpty() ? system : found;
}
#endif

}  // namespace

PythonSetupPlan pythonSetupPlan(const config::PythonSetupConfig& settings, const QString& base) {
    PythonSetupPlan plan;
    plan.packageIndex = settings.PackageIndex;
    plan.packages = check::setupPackages(settings.DataScienceStarter);
#ifdef Q_OS_WIN
    // Only here does the plan install Python itself; base stays empty, and no venv is made.
    if (base.isEmpty()) {
        plan.installsPython = true;
        plan.home = pythonHomeForReaders();
        plan.installerUrl = toQ(check::installerUrl(settings.InstallerFolder));
        plan.installerSha256 =
            QByteArray(check::kWindowsInstallerSha256.data(),
                       static_cast<qsizetype>(check::kWindowsInstallerSha256.size()));
        return plan;
    }
    plan.base = base;
#else
    plan.base = base.isEmpty() ? linuxBase() : base;
    plan.systemSitePackages = true;
#endif
    plan.home = ownPythonEnvironmentHome();
    return plan;
}

QString setupMarkerIn(const QString& home) {
    return QDir(home).filePath(QStringLiteral("velnarod-setup-done"));
}

PythonSetupJob::PythonSetupJob(PythonSetupPlan plan, QObject* parent)
    : JobOf(parent), plan_(std::move(plan)) {}

PythonSetupJob::~PythonSetupJob() {
    // Must happen in this destructor: in a base's, the members would be gone and a virtual call
    // would no longer reach this class's abort().
    abandon();
}

void PythonSetupJob::begin() {
    // Not our working folder: Python may import from the folder it runs in.
    folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                              QStringLiteral("/velnarod_setup_XXXXXX"));
    if (!folder_->isValid()) {
        // madeHome_ is still false at this point, so failing here leaves the home untouched.
        return failWith(Error(ErrorKind::Io, "mkdir: " + text(folder_->errorString())));
    }
    // The steps must be planned first: next() takes an empty list for a finished set-up.
    planSteps();
    next();
}

void PythonSetupJob::planSteps() {
    // The interpreter alone decides on reuse; the marker is not consulted.
    const bool reuse = QFileInfo::exists(pythonInterpreterIn(plan_.home));
    if (!reuse && !plan_.installsPython) {
        // A venv without its interpreter is broken: it is made again from nothing.
        QDir(plan_.home).removeRecursively();
    }
    // The installer's home may be a folder that others made and filled: only
    // one that is empty now is taken away again.
    madeHome_ = !reuse && (!plan_.installsPython || QDir(plan_.home).isEmpty());
    if (!reuse && plan_.installsPython) {
        steps_.push_back({40, [this] {
                              download();
                          }});
        steps_.push_back({20, [this] {
                              install(folder_->filePath(QStringLiteral("installer.exe")));
                          }});
    } else if (!reuse) {
        steps_.push_back({15, [this] {
                              makeVenv();
                          }});
    }
    // A reused home with no packages to install leaves no steps at all, and next() goes straight
    // to the marker.
    if (!plan_.packages.empty()) {
        steps_.push_back({60, [this] {
                              installPackages();
                          }});
    }
}

// Each step ends by calling this again or failWith(). The count and the collected output start
// afresh, so an error report quotes only the step that failed. step_ moves on before run(), so a
// step that ends within its own call still finds the right successor.
void PythonSetupJob::next() {
    if (step_ == steps_.size()) {
        return finishSetup();
    }
    lines_ = 0;
    said_ = {};
    ++step_;
    stepProgress(0, QString());
    steps_[step_ - 1].run();
}

// Maps a step's fraction, 0 to 1, onto the whole by weight. With a venv (15) and pip (60), pip
// half done gives 15 + 30 = 45 of 75, so 600 of 1000. step_ counts from 1 here, which is why the
// running step is at step_ - 1 and 0 means none has begun.
void PythonSetupJob::stepProgress(double fraction, const QString& note) {
    int total = 0;
    int before = 0;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        total += steps_[i].weight;
        before += i + 1 < step_ ? steps_[i].weight : 0;
    }
    if (total == 0 || step_ == 0) {
        return;
    }
    const double done = before + fraction * steps_[step_ - 1].weight;
    emit progressed(static_cast<int>(done * kSpan / total), kSpan, note);
}

void PythonSetupJob::download() {
    auto* job =
        new FileDownload({.url = plan_.installerUrl,
                          .sha256 = plan_.installerSha256,
                          .destination = folder_->filePath(QStringLiteral("installer.exe"))});
    download_.reset(job);
    connect(job, &Job::progressed, this, [this](int done, int total, const QString&) {
        stepProgress(total > 0 ? static_cast<double>(done) / total : 0,
                     QStringLiteral("%1 / %2 KiB").arg(done).arg(total));
    });
    connect(job, &Job::finished, this, [this, job] {
        // The job is inside its own signal, so it is deleted later and can still be read below.
        // Releasing it first also keeps abort(), reached through failWith(), from cancelling a
        // download that has ended.
        download_.release()->deleteLater();
        if (job->failure()) {
            return failWith(*job->failure());
        }
        next();
    });
    job->start();
}

void PythonSetupJob::install(const QString& installer) {
    QDir().mkpath(plan_.home);
    runChild(installer, check::installerArguments(text(QDir::toNativeSeparators(plan_.home))),
             [this](const ChildEnd& end) {
                 if (!end.outcome) {
                     return failWith(Error("the Python installer failed", end.outcome.error()));
                 }
                 if (end.outcome->timedOut || end.outcome->exitStatus != 0) {
                     return failWith(Error("the Python installer failed",
                                           exitStatusError(end.outcome->exitStatus)));
                 }
                 // An exit status of 0 is not taken as proof: the pip step needs this very
                 // interpreter.
                 if (!QFileInfo::exists(pythonInterpreterIn(plan_.home))) {
                     return failWith(
                         Error("the Python installer left no interpreter in " + text(plan_.home)));
                 }
                 next();
             });
}

void PythonSetupJob::makeVenv() {
    runChild(plan_.base, check::venvArguments(text(plan_.home), plan_.systemSitePackages),
             [this](const ChildEnd& end) {
                 Error why("");
                 if (!end.outcome) {
                     why = end.outcome.error();
                 } else if (end.outcome->timedOut || end.outcome->exitStatus != 0) {
                     std::string report = exitStatusError(end.outcome->exitStatus).message();
                     // The exit status alone says little, so the error lines the child wrote are
                     // added to the cause.
                     for (const std::string& line : said_.errorLines()) {
                         report += "\n" + line;
                     }
                     why = Error(ErrorKind::Process, report);
                 } else {
                     return next();
                 }
                 failWith(Error("python -m venv failed", why));
             });
}

void PythonSetupJob::installPackages() {
    // Run with the home's own interpreter, not plan_.base, so that pip installs into the home.
    runChild(pythonInterpreterIn(plan_.home),
             check::pipSetupArguments(plan_.packageIndex, plan_.packages),
             [this](const ChildEnd& end) {
                 if (auto failure = pipFailure(end.outcome, said_, plan_.stepLimit)) {
                     return failWith(std::move(*failure));
                 }
                 next();
             });
}

void PythonSetupJob::finishSetup() {
    // QSaveFile puts the file in place only on commit(), so a failed write leaves no half-written
    // marker.
    QSaveFile marker(setupMarkerIn(plan_.home));
    if (!marker.open(QIODevice::WriteOnly) || marker.write("1\n") != 2 || !marker.commit()) {
        return failWith(Error(ErrorKind::Io, text(marker.errorString())));
    }
    emit progressed(kSpan, kSpan, QString());
    succeed(pythonInterpreterIn(plan_.home));
}

void PythonSetupJob::runChild(const QString& program, const std::vector<std::string>& args,
                              std::function<void(const ChildEnd&)> onEnd) {
    child_ = std::make_unique<ChildProcess>();
    connect(child_.get(), &ChildProcess::lineRead, this,
            [this](OutputStream, std::string_view line) {
                said_.add(line);
                if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
                    // Nobody knows how many lines a step writes: each one closes in on its end.
                    ++lines_;
                    // Approaches 1 without reaching it: 20 lines give 20 / 40 = 0.5, 60 lines give
                    // 60 / 80 = 0.75. Blank lines are collected but not counted.
                    stepProgress(lines_ / (lines_ + 20.0), toQ(line));
                }
            });
    connect(child_.get(), &ChildProcess::ended, this, [this, onEnd](const ChildEnd& end) {
        // Let go before onEnd(), which may start the next step and assign child_ anew; that would
        // otherwise destroy the object whose signal is being handled. With child_ empty, a failure
        // also removes the home at once.
        child_.release()->stopAndRelease();
        onEnd(end);
    });
    child_->start({.program = program,
                   .args = toQList(args),
                   .environment = pipEnvironment(),
                   .workingDirectory = folder_->path(),
                   .limit = plan_.stepLimit});
}

void PythonSetupJob::failWith(Error why) {
    // Cleaning up comes first, so the made home is dealt with before anyone hears of the failure.
    abort();
    fail(Error("Python set-up failed", std::move(why)));
}

// A child still running keeps the home until it is gone: it is removed then.
void PythonSetupJob::abort() {
    if (download_) {
        // It may be inside one of its signals: it stops now and goes later.
        download_->disconnect(this);
        download_->cancel();
        download_.release()->deleteLater();
    }
    if (!child_) {
        removeMadeHome();
        return;
    }
    ChildProcess* child = child_.release();
    if (madeHome_) {
        const QString home = plan_.home;
        // No receiver is named and the path is copied, so this still works when the job is gone
        // before the child.
        connect(child, &QObject::destroyed, [home] { QDir(home).removeRecursively(); });
        madeHome_ = false;
    }
    // The working folder goes with the child too.
    if (folder_) {
        QTemporaryDir* folder = folder_.release();
        connect(child, &QObject::destroyed, [folder] { delete folder; });
    }
    // Last, since the child may go at any time from here and the removals above hang on its
    // destroyed signal.
    child->stopAndRelease();
}

void PythonSetupJob::removeMadeHome() {
    if (madeHome_) {
        QDir(plan_.home).removeRecursively();
        madeHome_ = false;
    }
}

}  // namespace velnarod::services
