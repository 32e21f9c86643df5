#include "app.h"

#include "config_panel.h"
#include "dialogs.h"
#include "generation_job.h"
#include "history_panel.h"
#include "keep_job.h"
#include "log.h"
#include "memory_policy.h"
#include "notebook/notebook_reader.h"
#include "qt_translations.h"
#include "startup/font_setup.h"
#include "text.h"
#include "work_panel.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace velnarod::gui {
namespace {

// The file may hold any integer; Qt wants a size it can represent.
int windowExtent(std::int64_t units) {
    return static_cast<int>(std::clamp<std::int64_t>(units, 0, QWIDGETSIZE_MAX));
}

// Below its minimum height a page scrolls: its widgets keep their own
// heights instead of being squashed, and none is out of reach.
QScrollArea* scrollable(QWidget* page, const QString& objectName) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    return scroll;
}

// The size the window opens at: the wanted one, made smaller where the free
// area of the window's screen (less room for the window's frame) is smaller.
QSize openingSize(const QWidget& window, QSize wanted) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return wanted;
    }
    // The window manager's frame is known once the window is shown; until
    // then, leave room for a title bar and the borders.
    QMargins frame;
    if (const QWindow* handle = window.windowHandle(); handle != nullptr) {
        frame = handle->frameMargins();
    }
    if (frame.isNull()) {
        // Window managers draw title bars of about two lines of text.
        const int title = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight),
                                   2 * window.fontMetrics().height());
        constexpr int border = 8;
        frame = QMargins(border, title, border, border);
    }
    const QRect room = screen->availableGeometry().marginsRemoved(frame);
    return wanted.boundedTo(room.size());
}

}  // namespace

App::App(config::Config& c, const QString& historyRoot, const QString& keyService)
    : cfg(c), keys(c, jobs, keyService), history(historyRoot),
      pythons([this] { return QString::fromStdString(cfg.GetPythonPath()); }, jobs) {
    keys.load();
    window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(qT("app.title"));
    generator = notebook::NewGenerator();
    window->setCentralWidget(createMainUI());
    window->resize(openingSize(
        *window, {windowExtent(cfg.UI.WindowWidth), windowExtent(cfg.UI.WindowHeight)}));
    window->installEventFilter(this);
}

App::~App() {
    shutdown();
    window.reset();
}

QWidget* App::createMainUI() {
    const QString workbenchLabel = qT("tab.workbench");
    QWidget* workbench = createWorkPanel();
    const QString settingsLabel = qT("tab.settings");
    // The settings panel is built when its tab is first opened: the first
    // frame does not show it, and most starts never open it.
    auto* settings = new QWidget;
    settings->setObjectName(QStringLiteral("settingsPage"));
    auto* settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(0, 0, 0, 0);
    // The page's minimum is the panel's: the scroll area never squashes it.
    settingsLayout->setSizeConstraint(QLayout::SetMinimumSize);

    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("mainTabs"));
    tabs->setTabPosition(QTabWidget::North);
    tabs->addTab(scrollable(workbench, QStringLiteral("workbenchScrollArea")), workbenchLabel);
    QScrollArea* settingsScroll = scrollable(settings, QStringLiteral("settingsScrollArea"));
    tabs->addTab(settingsScroll, settingsLabel);
    // The history, too, is read when its tab is first opened.
    auto* historyPage = new QWidget;
    historyPage->setObjectName(QStringLiteral("historyPage"));
    auto* historyLayout = new QVBoxLayout(historyPage);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    tabs->addTab(historyPage, qT("tab.history"));
    tabs->setCurrentIndex(0);
    connect(tabs, &QTabWidget::currentChanged, settings,
            [this, tabs, settingsScroll, settingsLayout, historyPage, historyLayout] {
                if (tabs->currentWidget() == settingsScroll && settingsLayout->isEmpty()) {
                    settingsLayout->addWidget(createConfigPanel());
                }
                if (tabs->currentWidget() == historyPage && historyLayout->isEmpty()) {
                    historyLayout->addWidget(createHistoryPanel());
                }
            });
    connect(this, &App::notebookOpened, tabs, [tabs] { tabs->setCurrentIndex(0); });

    auto* padded = new QWidget;
    padded->setObjectName(QStringLiteral("mainContent"));
    auto* layout = new QVBoxLayout(padded);
    layout->addWidget(tabs);
    return padded;
}

QWidget* App::createWorkPanel() {
    return new WorkPanel(*this);
}

QWidget* App::createConfigPanel() {
    return new ConfigPanel(*this);
}

QWidget* App::createHistoryPanel() {
    auto* panel = new HistoryPanel(history);
    connect(panel, &HistoryPanel::openRequested, this, &App::openKept);
    connect(this, &App::historyChanged, panel, &HistoryPanel::storeChanged);
    return panel;
}

void App::keepNotebook(const std::string& project, history::Version version) {
    if (version.origin != history::Origin::Generated) {
        finishKeeping();  // a change of a version still being written needs its file's name
    }
    const bool revision = version.origin != history::Origin::Generated && shown_;
    if (revision) {
        version.parent = shown_->version.file;
    }
    services::KeepRequest request{generator, project, revision ? shown_->folder : QString(),
                                  std::move(version)};
    // The workbench no longer shows the version shown before, kept or not.
    shown_.reset();
    std::erase_if(keeping_, [](const auto& job) { return job.isNull() || job->isDone(); });
    auto& job = jobs.adopt(std::make_unique<services::KeepJob>(history, std::move(request)));
    keeping_.emplace_back(&job);
    connect(&job, &services::Job::finished, this, [this, &job] {
        onKept(job);
        startNextKeep();
    });
    startNextKeep();
}

// One write at a time, in the order they were asked for, so that the newest
// version is written last.
void App::startNextKeep() {
    for (const auto& job : keeping_) {
        if (job.isNull()) {
            continue;
        }
        if (job->isRunning()) {
            return;
        }
        if (!job->isDone()) {
            return job->start();
        }
    }
}

void App::onKept(services::KeepJob& job) {
    if (job.failure()) {
        log::printf("%v", i18n::Tf("history.saveFailed", job.failure()->text()));
        return;
    }
    // An older version written after a newer one was asked for is no longer shown.
    if (&job == keeping_.back()) {
        shown_ = job.takeValue();
    }
    if (!isClosing()) {
        emit historyChanged();
    }
}

// In the order they were asked for; each one's end starts the next.
void App::finishKeeping() {
    for (std::size_t i = 0; i < keeping_.size(); ++i) {
        startNextKeep();
        if (keeping_[i]) {
            keeping_[i]->finishNow();
        }
    }
}

bool App::isKeeping() const {
    return std::any_of(keeping_.begin(), keeping_.end(),
                       [](const auto& job) { return job && !job->isDone(); });
}

notebook::Generator& App::notebookToChange() {
    finishKeeping();
    return *generator;
}

const services::KeptVersion* App::shownVersion() {
    finishKeeping();
    return shown_ ? &*shown_ : nullptr;
}

void App::keepRepair(const std::string& project) {
    history::Version version;
    version.origin = history::Origin::Repaired;
    version.task = shown_ ? shown_->version.task : std::string();
    version.provider = cfg.GetCurrentProvider();
    if (const auto settings = cfg.GetProviderConfig(version.provider)) {
        version.model = settings->Model;
    }
    version.created = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    version.cells = static_cast<int>(generator->GetNotebook().Cells.size());
    keepNotebook(project, std::move(version));
}

void App::openKept(const QString& folder, const QString& file, const QString& project) {
    finishKeeping();  // else the version being written would become the shown one
    if (!isGenerating()) {
        showKept(folder, fromQ(file), project);
    }
}

bool App::showKept(const QString& folder, const std::string& file, const QString& project) {
    const auto bytes = history.notebook(folder, file);
    auto read = bytes ? notebook::parseNotebook(*bytes)
                      : Result<notebook::Notebook>(std::unexpected(bytes.error()));
    if (!read) {
        showError(window.get(), qTf("history.openFailed", read.error().text()));
        return false;
    }
    services::releaseOnWorker(generator);  // a large one takes frames to free
    generator = notebook::NewGenerator(std::move(*read));
    // What it was made from, for a follow-up and an Undo from it.
    services::KeptVersion shown{folder, {}};
    shown.version.file = file;
    if (const auto kept = history.project(folder)) {
        const auto& versions = kept->index.versions;
        const auto found = std::find_if(versions.begin(), versions.end(),
                                        [&](const history::Version& v) { return v.file == file; });
        if (found != versions.end()) {
            shown.version = *found;
        }
    }
    shown_ = std::move(shown);
    emit notebookOpened(project);
    return true;
}

bool App::canUndo() const {
    return shown_ && history::isVersionFile(shown_->version.parent) &&
           QFileInfo::exists(history.root() + u'/' + shown_->folder + u'/' +
                             toQ(shown_->version.parent));
}

void App::undo() {
    finishKeeping();
    if (isGenerating() || !canUndo()) {
        return;
    }
    const auto kept = history.project(shown_->folder);
    const QString project = kept ? toQ(kept->index.project) : shown_->folder;
    showKept(shown_->folder, shown_->version.parent, project);
}

void App::recordCheck(history::CheckState check) {
    finishKeeping();  // the version checked may still be being written
    if (!shown_) {
        return;
    }
    if (auto recorded = history.setCheck(shown_->folder, shown_->version.file, check); !recorded) {
        log::printf("%v", i18n::Tf("history.saveFailed", recorded.error().text()));
        return;
    }
    shown_->version.check = check;
    emit historyChanged();
}

services::GenerationJob& App::newGeneration(generation::GenerationRequest request) {
    // At most one runs at a time: one still running is cancelled here.
    if (generation_) {
        generation_->cancel();
    }
    generation_ = &jobs.adopt(std::make_unique<services::GenerationJob>(std::move(request)));
    return *generation_;
}

void App::refuseProviderSettings() {
    QMetaObject::invokeMethod(this, &App::onProviderSettingsRefused, Qt::QueuedConnection);
}

services::GenerationJob* App::currentGeneration() const {
    return generation_;
}

bool App::isGenerating() const {
    return generation_ && generation_->isRunning();
}

void App::onProviderSettingsRefused() {
    if (isClosing()) {
        return;
    }
    window->setCentralWidget(createMainUI());
    showError(window.get(), qT("error.providerNotFound"));
}

void App::shutdown() {
    // A version being written is finished: closing never loses one.
    jobs.endAll();
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window.get() && event->type() == QEvent::Close) {
        // The request, the kernel or pip stop now, with everything they started.
        shutdown();
    }
    return QObject::eventFilter(watched, event);
}

// Start-up hands us a font file when the platform's fonts cannot show Chinese.
void applyInterfaceFont() {
    const std::string fontFile =
        qEnvironmentVariable(startup::kFontFileVariable.data()).toStdString();
    if (fontFile.empty()) {
        return;
    }
    const int id = QFontDatabase::addApplicationFont(toQ(fontFile));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (id < 0 || families.isEmpty()) {
        log::printf("Failed to load interface font %v", fontFile);
        return;
    }
    QFont font = QApplication::font();
    font.setFamilies(families);
    QApplication::setFont(font);
}

QIcon applicationIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/icons/velnarod-%1.png").arg(size), "png");
        // Guessing the format would load every image plugin to ask it.
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

Status Run(config::Config& cfg) {
    // The program reads no command-line arguments, so Qt sees none either.
    static int argc = 1;
    static char name[] = "velnarod";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velnarod"));
    QApplication::setOrganizationDomain(QStringLiteral("velnarod.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.velnarod.Velnarod"));
    applyInterfaceFont();
    applyQtLanguage(i18n::CurrentLanguage());

    App app(cfg);
    app.window->show();
    // Now that the frame is known, the whole window stays within the screen.
    app.window->resize(openingSize(*app.window, app.window->size()));
    // The first frame does not need the icon; window managers take it later.
    QTimer::singleShot(0, [] { QApplication::setWindowIcon(applicationIcon()); });
    QApplication::exec();
    app.shutdown();
    return {};
}

}  // namespace velnarod::gui
