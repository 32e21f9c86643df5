// The window on the screens students have: its opening size within the
// screen, its minimum size, every control whole and reachable. ctest runs
// this suite once per screen (see CMakeLists.txt), offscreen, each with the
// screen size and scale of its test name.

#include "app.h"
#include "check_results_view.h"
#include "config_file.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"

#include <memory>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

namespace {

// The window at its default size, in `language`, shown on the screen.
struct OpenWindow {
    explicit OpenWindow(const char* language) {
        (void)i18n::SetLanguage(language);
        cfg.UI.Language = language;
        app = std::make_unique<gui::App>(cfg);
        app->window->show();
    }
    ~OpenWindow() { (void)i18n::SetLanguage("en_US"); }

    TempDir dir;
    config::Config cfg{std::make_unique<services::ConfigFile>(dir.path())};
    std::unique_ptr<gui::App> app;
};

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The screen is at least as large as the free area of a 1280x720 laptop
// screen with its taskbar.
bool laptopOrLarger() {
    return available().width() >= 1280 && available().height() >= 680;
}

// The controls a user has to see whole: the buttons and entries of a page.
QList<QWidget*> controls(QWidget* page) {
    QList<QWidget*> found;
    for (auto* widget : page->findChildren<QWidget*>()) {
        if (widget->isVisibleTo(page) &&
            (qobject_cast<QPushButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
             qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QComboBox*>(widget))) {
            found << widget;
        }
    }
    return found;
}

// Scrolls the page's area to the control, which must then lie whole inside
// both the visible part of the page and the window, at least as tall as it
// asks to be.
void verifyReachable(QScrollArea* page, QWidget* control) {
    // The whole control, not only a text cursor in it.
    const QPoint centre = control->mapTo(page->widget(), control->rect().center());
    page->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1,
                        control->height() / 2 + 1);
    QWidget* window = control->window();
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    const QRect viewport(page->viewport()->mapTo(window, QPoint(0, 0)), page->viewport()->size());
    const QByteArray name =
        control->objectName().toLatin1() + " of " + page->objectName().toLatin1();
    QVERIFY2(window->rect().contains(inWindow), name.constData());
    QVERIFY2(viewport.contains(inWindow), name.constData());
    QVERIFY2(control->height() >= control->sizeHint().height(), name.constData());
}

// A notebook of `count` code cells.
notebook::Notebook codeCells(std::size_t count) {
    notebook::Notebook notebook;
    notebook.Cells.resize(count);
    for (auto& cell : notebook.Cells) {
        cell.CellType = "code";
    }
    return notebook;
}

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(i18n::Init("en_US").has_value()); }

    void opensAtTheConfiguredSizeWithinTheScreen_data();
    void opensAtTheConfiguredSizeWithinTheScreen();
    void minimumSizeFitsSmallScreens_data() { opensAtTheConfiguredSizeWithinTheScreen_data(); }
    void minimumSizeFitsSmallScreens();
    void everyControlIsWholeAndReachable_data() { opensAtTheConfiguredSizeWithinTheScreen_data(); }
    void everyControlIsWholeAndReachable();
    void thumbnailsAreDrawnAtTheScreensScale();
};

void WindowFitTest::opensAtTheConfiguredSizeWithinTheScreen_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::newRow("en_US") << QByteArray("en_US");
    QTest::newRow("zh_CN") << QByteArray("zh_CN");
}

void WindowFitTest::opensAtTheConfiguredSizeWithinTheScreen() {
    QFETCH(QByteArray, language);
    OpenWindow w(language.constData());
    QVERIFY(QTest::qWaitForWindowExposed(w.app->window.get()));
    QWidget& window = *w.app->window;

    QVERIFY(available().contains(window.frameGeometry()));
    const QSize size = window.size();
    QVERIFY(size.width() <= 1200 && size.height() <= 800);
    if (available().width() >= 1300 && available().height() >= 900) {
        QCOMPARE(size, QSize(1200, 800));
    } else {
        // Only as much smaller as the screen is: no more than a title bar
        // and borders of room are left around it.
        QVERIFY(size.width() == 1200 || size.width() >= available().width() - 80);
        QVERIFY(size.height() == 800 || size.height() >= available().height() - 80);
    }
}

void WindowFitTest::minimumSizeFitsSmallScreens() {
    QFETCH(QByteArray, language);
    OpenWindow w(language.constData());
    QVERIFY(QTest::qWaitForWindowExposed(w.app->window.get()));
    openSettings(*w.app);
    QWidget& window = *w.app->window;
    for (const QSize minimum : {window.minimumSize(), window.minimumSizeHint()}) {
        QVERIFY2(minimum.width() <= 1024 && minimum.height() <= 600,
                 qPrintable(QStringLiteral("%1x%2").arg(minimum.width()).arg(minimum.height())));
    }
}

void WindowFitTest::everyControlIsWholeAndReachable() {
    QFETCH(QByteArray, language);
    OpenWindow w(language.constData());
    QVERIFY(QTest::qWaitForWindowExposed(w.app->window.get()));
    auto* tabs = find<QTabWidget>(*w.app, "mainTabs");

    // The check results hold a few rows, as after a check.
    find<gui::CheckResultsView>(*w.app, "checkResultsView")->reset(codeCells(6));
    auto* workbench = find<QScrollArea>(*w.app, "workbenchScrollArea");
    QTest::qWait(0);
    if (laptopOrLarger()) {
        QCOMPARE(workbench->verticalScrollBar()->maximum(), 0);  // all of it at once
    }
    const QList<QWidget*> workbenchControls = controls(workbench->widget());
    QVERIFY(workbenchControls.size() >= 7);
    for (QWidget* control : workbenchControls) {
        verifyReachable(workbench, control);
    }
    auto* results = find<QScrollArea>(*w.app, "checkResultsScrollArea");
    verifyReachable(workbench, results);
    QVERIFY(results->viewport()->height() >= results->minimumHeight() / 2);

    openSettings(*w.app);
    auto* settings = find<QScrollArea>(*w.app, "settingsScrollArea");
    QCOMPARE(tabs->currentWidget(), settings);
    QTest::qWait(0);
    const QList<QWidget*> settingsControls = controls(settings->widget());
    QVERIFY(settingsControls.size() >= 4);
    for (QWidget* control : settingsControls) {
        verifyReachable(settings, control);
    }
}

// At 150 % a thumbnail has half as many pixels again, not a blown-up copy of
// the 100 % one.
void WindowFitTest::thumbnailsAreDrawnAtTheScreensScale() {
    gui::CheckResultsView view;
    view.show();
    view.reset(codeCells(1));
    check::CellResult result;
    result.state = check::CellState::Ran;
    for (const int width : {640, 100}) {
        notebook::Output image;
        image.OutputType = "display_data";
        image.Data = {{"image/png", png(width, width / 2).toStdString()}};
        result.outputs = {image};
        view.showResult(result);
        auto* label = view.findChild<QLabel*>(QStringLiteral("cellImageLabel"));
        QVERIFY(label);
        const QPixmap pixmap = label->pixmap();
        const int logical = std::min(160, width);
        QCOMPARE(pixmap.deviceIndependentSize().width(), qreal(logical));
        if (width >= 160 * view.devicePixelRatioF()) {
            QCOMPARE(pixmap.devicePixelRatio(), view.devicePixelRatioF());
        }
    }
}

QTEST_MAIN(WindowFitTest)
#include "window_fit_test.moc"
