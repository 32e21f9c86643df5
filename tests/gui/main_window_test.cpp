// The main window: title, size, tabs, and a window built in Chinese.

#include "app.h"
#include "config_file.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "qt_translations.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

// Runs the window tests as Qt Test slots. Most of them follow one path: a config over a temporary
// folder, a gui::App built from it, then a look at widgets found by object name. The others call
// the free gui functions for fonts, Qt's own texts and the icon. The i18n language is state that
// all tests share, and widgets take their texts when they are built, so a test must set the
// language before it constructs the App or calls createMainUI().
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(i18n::Init("en_US").has_value()); }
    // Qt Test calls this before each test function, so a test that ended in zh_CN, even by failing
    // halfway, does not pass Chinese on to the next.
    void init() { QVERIFY(i18n::SetLanguage("en_US").has_value()); }

    void windowHasTitleSizeAndItsTabs();
    void windowBuiltInChinese();
    void textsKeepTheLanguageTheyWereBuiltIn();
    void fontFileBecomesTheInterfaceFont();
    void qtOwnTextsFollowTheLanguage();
    void chineseWindowHasNoEnglishAndPlainAccessibleNames();
    void windowHasTheProgramIcon();
    void taskHeadingIsALevelThreeMarkdownHeading();
    void resultsSplitStaysWhereTheUserLeftIt();
};

void MainWindowTest::windowHasTitleSizeAndItsTabs() {
    test::TempDir dir;
    // The folder, the config and the App are declared in this order because they are destroyed in
    // reverse: the window goes first, while the config and its folder still exist.
    config::Config cfg(std::make_unique<services::ConfigFile>(dir.path()));
    cfg.UI.WindowWidth = 900;
    cfg.UI.WindowHeight = 600;
    cfg.UI.WindowPositionX = 4000;  // never applied
    gui::App app(cfg);
    app.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));

    QCOMPARE(app.window->windowTitle(), QStringLiteral("Velnarod - Graduation Project Assistant"));
    // Qt may enlarge the window to fit its content, never shrink it. The
    // suite's screen is larger than the window: its fitting to smaller
    // screens is the window-fit suite's.
    QCOMPARE(app.window->size(), QSize(900, 600).expandedTo(app.window->minimumSizeHint()));
    // 4000 is the configured X from above; a smaller value shows that the stored position was not
    // used to place the window.
    QVERIFY(app.window->x() < 4000);
    auto* tabs = find<QTabWidget>(app, "mainTabs");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Workbench"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Settings"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("History"));
    // The history is read when its tab is first opened.
    QVERIFY(!tabs->widget(2)->findChild<QWidget*>(QStringLiteral("historyTree")));
    QCOMPARE(tabs->tabPosition(), QTabWidget::North);
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(tabs->tabIcon(0).isNull());
    // The first tab's content exists from the start, unlike the History tree and the Settings
    // panel, which are absent until their tabs are opened.
    QVERIFY(tabs->widget(0)->findChild<QPushButton*>(QStringLiteral("generateButton")));
    // The settings panel is built when its tab is opened, and the window
    // does not jump when it appears.
    QVERIFY(!tabs->widget(1)->findChild<QPushButton*>(QStringLiteral("saveButton")));
    // Taken before the Settings panel exists: adding its widgets could raise the minimum size of
    // the content and push the window larger.
    const QSize before = app.window->size();
    test::openSettings(app);
    QVERIFY(tabs->widget(1)->findChild<QPushButton*>(QStringLiteral("saveButton")));
    QCOMPARE(app.window->size(), before);
}

void MainWindowTest::windowBuiltInChinese() {
    // Must come before the App is constructed. Switching afterwards would leave the English texts
    // in place, as textsKeepTheLanguageTheyWereBuiltIn shows.
    QVERIFY(i18n::SetLanguage("zh_CN").has_value());
    test::TempDir dir;
    config::Config cfg(std::make_unique<services::ConfigFile>(dir.path()));
    cfg.UI.Language = "zh_CN";
    gui::App app(cfg);
    app.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));

    QCOMPARE(app.window->windowTitle(), QStringLiteral("Velnarod - 毕业设计助手"));
    auto* tabs = find<QTabWidget>(app, "mainTabs");
    QCOMPARE(tabs->tabText(0).toStdString(), i18n::T("tab.workbench"));
    // The comparison above has T on one side and a text built from the catalogue on the other, so
    // it would also hold if both were English; this line rules that out.
    QVERIFY(tabs->tabText(0) != QStringLiteral("Workbench"));
    QCOMPARE(find<QPushButton>(app, "generateButton")->text().toStdString(),
             i18n::T("button.generate"));
    QCOMPARE(find<QLabel>(app, "statusText")->text().toStdString(), "> " + i18n::T("status.ready"));
    test::openSettings(app);
    QCOMPARE(find<QComboBox>(app, "providerSelect")->itemText(1), QStringLiteral("百炼"));
    QCOMPARE(find<QComboBox>(app, "languageSelect")->currentText(), QStringLiteral("中文"));
    // Every card title comes from the Chinese catalogue, none is a bare key.
    QStringList titles;
    // The search goes through the whole widget tree, so it collects cards from several tabs. The
    // Settings cards are among them because openSettings ran above.
    for (const auto* card : app.window->centralWidget()->findChildren<QGroupBox*>()) {
        titles << card->title();
    }
    QStringList expected;
    // section.actions is listed twice because two cards carry that title; the lists are compared
    // with their duplicates, so a missing second card fails the test.
    for (const char* key :
         {"section.input", "section.actions", "preview.title", "check.title", "section.provider",
          "section.language", "section.python", "section.actions"}) {
        expected << QString::fromStdString(i18n::T(key));
    }
    // Both lists are sorted so that the order of the widgets in the tree does not matter, just
    // which titles occur and how often.
    titles.sort();
    expected.sort();
    QCOMPARE(titles, expected);
    QVERIFY(!titles.contains(QStringLiteral("Project Input")));
}

// Switches the language under a finished window, which must keep its English texts, then rebuilds
// the content, which must pick up Chinese. The window title is outside the rebuilt content and so
// stays English.
void MainWindowTest::textsKeepTheLanguageTheyWereBuiltIn() {
    test::TempDir dir;
    config::Config cfg(std::make_unique<services::ConfigFile>(dir.path()));
    gui::App app(cfg);
    QVERIFY(i18n::SetLanguage("zh_CN").has_value());
    QCOMPARE(find<QPushButton>(app, "generateButton")->text(), QStringLiteral("Generate Notebook"));
    QCOMPARE(app.window->windowTitle(), QStringLiteral("Velnarod - Graduation Project Assistant"));

    // A rebuilt content speaks the new language; the title stays.
    app.window->setCentralWidget(app.createMainUI());
    // The button is looked up again because setCentralWidget gives up the old content; a pointer
    // taken before the rebuild would refer to the discarded button.
    QCOMPARE(find<QPushButton>(app, "generateButton")->text().toStdString(),
             i18n::T("button.generate"));
    QCOMPARE(app.window->windowTitle(), QStringLiteral("Velnarod - Graduation Project Assistant"));
}

void MainWindowTest::fontFileBecomesTheInterfaceFont() {
    const std::string file = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    if (!std::filesystem::exists(file)) {
        QSKIP("fonts-noto-cjk is not installed");
    }
    // The font belongs to the whole application, so it is kept here both as the expected value for
    // the missing file and to be put back at the end.
    const QFont before = QApplication::font();
    {
        // A file that is not there leaves the platform's font.
        test::ScopedEnv missing("VELNAROD_UI_FONT", "/nonexistent/font.ttf");
        gui::applyInterfaceFont();
        QCOMPARE(QApplication::font(), before);
    }
    test::ScopedEnv font("VELNAROD_UI_FONT", file);
    gui::applyInterfaceFont();
    // A .ttc file is a collection of several families whose names differ in a regional suffix, so
    // just the common start of the name is compared.
    QVERIFY2(QApplication::font().family().startsWith(QStringLiteral("Noto Serif CJK")),
             qPrintable(QApplication::font().family()));
    QApplication::setFont(before);
}

void MainWindowTest::qtOwnTextsFollowTheLanguage() {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                       QStringLiteral("/qtbase_zh_CN.qm"))) {
        QSKIP("qt6-translations-l10n is not installed");
    }
    // Each call builds a new message box, so the text comes from the translators installed at that
    // moment and not from an earlier language.
    auto cancelText = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("m"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        return box.button(QMessageBox::Cancel)->text();
    };
    auto undoText = [] {
        QLineEdit entry;
        // createStandardContextMenu hands the menu to the caller, so the unique_ptr frees it. Its
        // first action is Undo, and the text is copied out before the menu goes.
        std::unique_ptr<QMenu> menu(entry.createStandardContextMenu());
        return menu->actions().front()->text();
    };
    const QString englishCancel = cancelText();
    const QString englishUndo = undoText();

    gui::applyQtLanguage("zh_CN");
    QCOMPARE(cancelText(), QStringLiteral("取消"));
    // Compared by its start because the rest of the entry may hold a mnemonic and a shortcut.
    QVERIFY2(undoText().startsWith(QStringLiteral("撤")), qPrintable(undoText()));
    QFileDialog dialog;
    // Without a native dialog Qt supplies the button label from its own translations, which is
    // what this test is about; a platform dialog would bring its own.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(dialog.labelText(QFileDialog::Reject), QStringLiteral("取消"));

    // Back to English, and a second switch does not stack translators.
    gui::applyQtLanguage("en_US");
    QCOMPARE(cancelText(), englishCancel);
    // If each switch added a translator, two Chinese ones followed by one removal would leave
    // Chinese active, and the Undo text would differ from the one recorded at the start.
    gui::applyQtLanguage("zh_CN");
    gui::applyQtLanguage("zh_CN");
    gui::applyQtLanguage("en_US");
    QCOMPARE(undoText(), englishUndo);
}

void MainWindowTest::chineseWindowHasNoEnglishAndPlainAccessibleNames() {
    QVERIFY(i18n::SetLanguage("zh_CN").has_value());
    test::TempDir dir;
    config::Config cfg(std::make_unique<services::ConfigFile>(dir.path()));
    gui::App app(cfg);
    // The model list and the reveal action are looked up after this call because the Settings
    // panel is built when its tab opens.
    test::openSettings(app);
    QCOMPARE(find<QComboBox>(app, "modelSelect")->placeholderText(), QStringLiteral("（请选择）"));
    auto* reveal = app.window->centralWidget()->findChild<QAction*>(QStringLiteral("revealAction"));
    QVERIFY(reveal);
    QCOMPARE(reveal->toolTip(), QStringLiteral("显示或隐藏"));

    auto* status = find<QLabel>(app, "statusText");
    QCOMPARE(status->text(), QStringLiteral("> 就绪"));  // the Markdown stays what is shown
    QCOMPARE(status->accessibleName(), QStringLiteral("就绪"));
    QCOMPARE(find<QLabel>(app, "taskHeadingText")->accessibleName().toStdString(),
             i18n::T("form.taskDescription"));

    QVERIFY(i18n::SetLanguage("en_US").has_value());
    app.window->setCentralWidget(app.createMainUI());
    QCOMPARE(find<QLabel>(app, "statusText")->accessibleName(), QStringLiteral("Ready"));
    // The rebuilt content comes with its own Settings tab, so it has to be opened again before the
    // new model list can be found.
    test::openSettings(app);
    QCOMPARE(find<QComboBox>(app, "modelSelect")->placeholderText(),
             QStringLiteral("(Select one)"));
}

void MainWindowTest::windowHasTheProgramIcon() {
    const QIcon icon = gui::applicationIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    // QIcon may scale a stored size to serve this one, so the check asks for a usable picture and
    // not for a stored 48 by 48 image.
    QVERIFY(!icon.pixmap(48, 48).isNull());
}

void MainWindowTest::taskHeadingIsALevelThreeMarkdownHeading() {
    for (const char* language : {"en_US", "zh_CN"}) {
        QVERIFY(i18n::SetLanguage(language).has_value());
        // Config and App are made anew in each round, after the language switch, so the heading is
        // built in the language under test.
        test::TempDir dir;
        config::Config cfg(std::make_unique<services::ConfigFile>(dir.path()));
        gui::App app(cfg);
        const QString title = QString::fromStdString(i18n::T("form.taskDescription"));
        auto* heading = find<QLabel>(app, "taskHeadingText");
        QCOMPARE(heading->textFormat(), Qt::MarkdownText);
        QCOMPARE(heading->text(), QStringLiteral("### ") + title);
        QVERIFY(heading->wordWrap());
        // Read as the words, not the marks.
        QCOMPARE(heading->accessibleName(), title);
        // The buddy link ties the heading to its entry field, so that assistive tools can announce
        // the field by the heading's name.
        QCOMPARE(heading->buddy(), find<QWidget>(app, "taskDescriptionEntry"));
    }
}

void MainWindowTest::resultsSplitStaysWhereTheUserLeftIt() {
    test::TempDir dir;
    config::Config cfg(std::make_unique<services::ConfigFile>(dir.path()));
    gui::App app(cfg);
    app.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window.get()));
    auto* splitter = find<QSplitter>(app, "resultsSplitter");
    const QList<int> start = splitter->sizes();
    QCOMPARE(start.size(), 2);
    QVERIFY(start[0] > 0 && start[1] > 0);

    // The user drags the line between summary and check results 100 px left.
    QSplitterHandle* handle = splitter->handle(1);
    // Handle 1 is the one between the first and the second pane. The drag starts at its middle,
    // and the later points are relative to the handle too.
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    // sendEvent delivers at once, so the splitter has handled each step when the call returns and
    // its sizes can be read without waiting.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip - QPoint(100, 0), Qt::LeftButton);
    // The buttons argument is the state after the event, hence NoButton on release although the
    // left button caused it.
    send(QEvent::MouseButtonRelease, grip - QPoint(100, 0), Qt::NoButton);
    const QList<int> moved = splitter->sizes();
    // A drag of 100 px to the left takes exactly that from the first pane: a start of 500 would
    // become 400.
    QCOMPARE(moved[0], start[0] - 100);

    // A rebuilt content keeps it.
    app.window->setCentralWidget(app.createMainUI());
    // Lets queued layout events run, so the new splitter has its final sizes before they are read.
    QTest::qWait(0);
    QCOMPARE(find<QSplitter>(app, "resultsSplitter")->sizes(), moved);
}

// Supplies main() with a QApplication. The moc file is included after it because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
