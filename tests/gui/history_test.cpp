// Kept notebooks through the real window: every generation is kept at once,
// the History tab shows, opens and removes them, and damage stays local.

#include "app.h"
#include "gui_test_support.h"
#include "history_store.h"
#include "support/fake_openai_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <nlohmann/json.hpp>

using namespace velnarod;
using namespace velnarod::test;

namespace {

// One Markdown block and one Python block. The program adds a title cell of its own, so a notebook
// made from this reply has three cells: title, "# Intro", print('hi'). The tests' cell counts and
// the look at cells[2] rest on that.
constexpr const char* kReply = "```markdown\n# Intro\n```\n\n```python\nprint('hi')\n```\n";

}  // namespace

// Each test points the configuration at the fake server, opens the window and generates through
// the real controls. It then compares what the window shows with what a fresh HistoryStore reads
// from the same folder, so the checks rest on the disk and not on the window's memory. The server
// is shared by the suite, so a test that swaps the reply affects what is served afterwards; tests
// that count kReply's cells later on set it again.
class HistoryTest : public test::ServedWindowSuite {
    Q_OBJECT

public:
    HistoryTest() : ServedWindowSuite(kReply) {}

private slots:
    // QtTest runs these slots in the order they are declared. This first one counts kReply's cells
    // without setting the reply, so it has to stay ahead of the tests that replace it.
    void generationsAreKeptAndSurviveARestart();
    void openingAVersionPutsItOnTheWorkbench();
    void deletingAsksAndRemovesOnlyWhatItNames();
    void deletingAProjectAsksAndLeavesTheOthers();
    void renamingAProjectChangesOnlyItsName();
    void aVersionBeingWrittenWhenTheWindowClosesIsKept();
    void aDamagedProjectIsShownAndTheOthersStayWhole();
    void aFollowUpIsAVersionOfItsParentAndUndoGoesBack();
    void aCutOffFollowUpIsAnnouncedAndAFailedOneKeepsTheNotebook();

private:
    // Worked out at each call because the fixture makes a new folder for every test. It may be
    // called only between the fixture's setUp() and tearDown().
    QString root() { return QString::fromStdString(fx_.dir().file("history")); }
    // True when the "Success" dialog came up and the version was also written in time, so the
    // history can be read from disk straight after it.
    bool generate(const QString& project, const QString& task);
    // Asks for a change of the shown notebook; the dialog that ends it.
    QString followUp(const QString& instruction);
    // Has to run before versionRow(), which looks for the tree without checking that it exists.
    QTreeWidget* openHistory();
    // Both numbers are positions in the tree, newest first: versionRow(0, 1) in a project of two
    // versions is the older one. Gives nullptr when there is no such row.
    QTreeWidgetItem* versionRow(int project, int version);
    // One folder per project. Without NoDotAndDotDot the list would also hold "." and "..", which
    // would spoil the counts and make everyFile() read outside the projects.
    QStringList folders() { return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    // The bytes of every file under the history, by path.
    QMap<QString, QByteArray> everyFile();

    // Deleting goes to the trash: this test's own.
    TempDir data_;
    // Declared after data_ because its initialiser reads data_.path(). Members are destroyed in
    // reverse order, so the variable is put back before the folder goes.
    ScopedEnv dataHome_{"XDG_DATA_HOME", data_.path()};
};

namespace {

// The search hides rows and does not remove them, so topLevelItemCount() stays at 2 while a filter
// shows one project. Counting the rows that are not hidden gives what the user sees.
int shownProjects(const QTreeWidget* tree) {
    int shown = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        shown += tree->topLevelItem(i)->isHidden() ? 0 : 1;
    }
    return shown;
}

}  // namespace

// Drives one whole generation and returns when nothing is left in progress. A missing dialog and
// an error dialog both give false, as does a write that outlasts the wait.
bool HistoryTest::generate(const QString& project, const QString& task) {
    const Workbench w = workbench(fx_.app());
    w.projectName->setText(project);
    w.task->setPlainText(task);
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QMessageBox* dialog = waitForDialog(fx_.app());
    // The title is read before closeDialogs(), which lets Qt delete the box. The result is kept
    // aside so that the wait for the writer below runs even after a failed generation.
    const bool ok = dialog != nullptr && dialog->windowTitle() == QStringLiteral("Success");
    closeDialogs(fx_.app());
    // The version is written off the interface thread.
    return QTest::qWaitFor([this] { return !fx_.app().isKeeping(); }) && ok;
}

// Gives the text of the closing dialog, whether it tells of success or of failure. An empty string
// stands for every way of not getting that far: no controls, a disabled button, no dialog, or a
// version still being written when the wait ran out. Callers compare the text, so each of these
// fails their check.
QString HistoryTest::followUp(const QString& instruction) {
    auto* entry = find<QLineEdit>(fx_.app(), "followUpEntry");
    auto* ask = find<QPushButton>(fx_.app(), "followUpButton");
    // A click on a disabled button would start nothing, and the wait for a dialog would run to its
    // timeout.
    if (entry == nullptr || ask == nullptr || !ask->isEnabled()) {
        return {};
    }
    entry->setText(instruction);
    QTest::mouseClick(ask, Qt::LeftButton);
    QMessageBox* dialog = waitForDialog(fx_.app());
    // Copied here because the box does not outlive closeDialogs().
    const QString text = dialog == nullptr ? QString() : dialog->text();
    closeDialogs(fx_.app());
    // The dialog can come before the version is on disk, and callers read the store right after
    // this.
    const bool kept = QTest::qWaitFor([this] { return !fx_.app().isKeeping(); });
    return kept ? text : QString();
}

// Tab 2 is the history and tab 0 the workbench. The tree is looked up after the switch; opening
// the tab again gives the same widget, which the rename test checks.
QTreeWidget* HistoryTest::openHistory() {
    auto* tabs = find<QTabWidget>(fx_.app(), "mainTabs");
    tabs->setCurrentIndex(2);
    return find<QTreeWidget>(fx_.app(), "historyTree");
}

// A snapshot for before-and-after comparisons, with keys such as "Iris/index.json". Two snapshots
// are equal only when the same files exist with the same bytes, so an added, lost or altered file
// shows up. It looks at files directly inside each project folder.
QMap<QString, QByteArray> HistoryTest::everyFile() {
    QMap<QString, QByteArray> files;
    for (const QString& folder : folders()) {
        const QDir dir(root() + u'/' + folder);
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            // A file that cannot be opened is recorded as "?", so it does not pass for an empty
            // one.
            files[folder + u'/' + name] = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
        }
    }
    return files;
}

// The tree is searched for anew at each call, so the helper also works after the window has been
// closed and rebuilt.
QTreeWidgetItem* HistoryTest::versionRow(int project, int version) {
    QTreeWidget* tree = find<QTreeWidget>(fx_.app(), "historyTree");
    QTreeWidgetItem* item = tree->topLevelItem(project);
    return item == nullptr ? nullptr : item->child(version);
}

void HistoryTest::generationsAreKeptAndSurviveARestart() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("Plot the iris data")));
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("Now with a legend")));
    QVERIFY(generate(QStringLiteral("Titanic"), QStringLiteral("Who survived")));

    // Read by a second store over the same folder. Projects come with the latest used first, so
    // Titanic is at 0 and Iris at 1. Versions inside an index run the other way, oldest first, so
    // versions[1] is "Now with a legend".
    const auto projects = services::HistoryStore(root()).projects();
    QCOMPARE(projects.size(), std::size_t{2});
    QCOMPARE(projects[0].index.project, std::string("Titanic"));
    QCOMPARE(projects[1].index.versions.size(), std::size_t{2});
    QCOMPARE(projects[1].index.versions[1].task, std::string("Now with a legend"));
    // The model name is the default argument of configureOpenAi().
    QCOMPARE(projects[1].index.versions[1].model, std::string("gpt-test"));
    // The listing leaves the prompts out; the project's own reading has them.
    const auto iris = services::HistoryStore(root()).project(projects[1].folder);
    QVERIFY(iris.has_value());
    QVERIFY(iris->index.versions[1].prompt.find("Now with a legend") != std::string::npos);
    QCOMPARE(projects[1].index.versions[1].cells, 3);  // the title cell and the reply's two

    // Closed and started again: the same history.
    fx_.app().window->close();
    // Builds a new window over the same configuration and folder, since setUp() is not run again.
    // What it lists can therefore come only from disk. Widgets have to be looked up again from
    // here on.
    QVERIFY(fx_.open());
    QTreeWidget* tree = openHistory();
    QVERIFY(tree != nullptr);
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Titanic"));
    QCOMPARE(tree->topLevelItem(1)->childCount(), 2);
    // Column 0 of a project row holds its name, column 1 of a version row the text it was asked
    // with.
    QCOMPARE(versionRow(1, 0)->text(1), QStringLiteral("Now with a legend"));  // newest first

    // Searching narrows by project name or task text.
    auto* search = find<QLineEdit>(fx_.app(), "historySearchEntry");
    // Capitals against a task in small letters show that case does not matter. The word is in
    // Iris's second task and in neither project name, so the match has to come from the task text.
    search->setText(QStringLiteral("LEGEND"));
    QCOMPARE(shownProjects(tree), 1);
    // A filtered row keeps its position, which is why Iris is still found at 1 below.
    QVERIFY(tree->topLevelItem(0)->isHidden());
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Iris"));
    search->clear();
    QCOMPARE(shownProjects(tree), 2);
}

// The notebook generated last is on the workbench when the older one is opened, so finding the
// older content there proves that it was loaded from the history.
void HistoryTest::openingAVersionPutsItOnTheWorkbench() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("first")));
    // A different reply for the second project. With the same reply twice, the two notebooks could
    // not be told apart by their cells.
    QVERIFY(server_->replyWithContent("```python\nprint('second')\n```\n").has_value());
    QVERIFY(generate(QStringLiteral("Other"), QStringLiteral("second")));

    QTreeWidget* tree = openHistory();
    QCOMPARE(tree->topLevelItemCount(), 2);
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));  // Iris, "first"
    // Calls the button's click slot directly, so the button need not be under a real mouse
    // position. click() does nothing on a disabled button, so the checks below would fail if the
    // selection had not enabled it.
    QMetaObject::invokeMethod(find<QPushButton>(fx_.app(), "historyOpenButton"), "click");

    const Workbench w = workbench(fx_.app());
    // Opening a version also brings the workbench tab to the front.
    QCOMPARE(find<QTabWidget>(fx_.app(), "mainTabs")->currentIndex(), 0);
    QCOMPARE(w.projectName->text(), QStringLiteral("Iris"));
    const auto& cells = fx_.app().generator->GetNotebook().Cells;
    // The title and kReply's two blocks. The notebook of "Other" has one block and would give 2.
    QCOMPARE(cells.size(), std::size_t{3});
    // The Python cell comes after the title and the Markdown cell. The emptiness test stands first
    // because Source[0] may not be read from an empty list.
    QVERIFY(!cells[2].Source.empty() && cells[2].Source[0].starts_with("print('hi')"));
    QVERIFY(w.preview->toPlainText().contains(QStringLiteral("print('hi')")));
    QVERIFY(!w.preview->toPlainText().contains(QStringLiteral("second")));
    // An opened notebook can be exported and previewed just like one that was generated.
    QVERIFY(w.exportButton->isEnabled());
    QVERIFY(w.previewButton->isEnabled());
}

void HistoryTest::deletingAsksAndRemovesOnlyWhatItNames() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("one")));
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("two")));
    QTreeWidget* tree = openHistory();
    // There is one project, so value(0) is its folder. value() gives an empty string for an empty
    // list, where an index would be out of range.
    const QString folder = QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);

    auto* remove = find<QPushButton>(fx_.app(), "historyDeleteButton");
    // Notebook files are numbered in the order of generation, so the older row belongs to
    // v0001.ipynb.
    tree->setCurrentItem(versionRow(0, 1));  // the older one, "one"
    QMetaObject::invokeMethod(remove, "click");
    QMessageBox* ask = waitForDialog(fx_.app());
    QVERIFY(ask != nullptr);
    QVERIFY(ask->text().contains(QStringLiteral("Iris")));
    QTest::keyClick(ask, Qt::Key_Escape);  // No
    // The box has to be gone before the next click: waitForDialog() gives the first box it finds
    // and could otherwise return this one.
    QTRY_VERIFY(openDialogs(fx_.app()).empty());
    QVERIFY(QFileInfo::exists(root() + u'/' + folder + QStringLiteral("/v0001.ipynb")));

    // Asks again without selecting again, which relies on the refused deletion leaving the
    // selection where it was.
    QMetaObject::invokeMethod(remove, "click");
    ask = waitForDialog(fx_.app());
    QVERIFY(ask != nullptr);
    ask->button(QMessageBox::Yes)->click();
    // The row disappears after the answer has been handled, so the test waits for it before it
    // looks at the files.
    QTRY_COMPARE(tree->topLevelItem(0)->childCount(), 1);
    QVERIFY(!QFileInfo::exists(root() + u'/' + folder + QStringLiteral("/v0001.ipynb")));
    // The version that stays keeps its file name; it is not renumbered to v0001.
    QVERIFY(QFileInfo::exists(root() + u'/' + folder + QStringLiteral("/v0002.ipynb")));
    QCOMPARE(versionRow(0, 0)->text(1), QStringLiteral("two"));
}

void HistoryTest::deletingAProjectAsksAndLeavesTheOthers() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("one")));
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("two")));
    QVERIFY(generate(QStringLiteral("Titanic"), QStringLiteral("who survived")));
    QTreeWidget* tree = openHistory();
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Iris"));
    const QMap<QString, QByteArray> before = everyFile();

    auto* remove = find<QPushButton>(fx_.app(), "historyDeleteButton");
    // With the project row selected instead of a version, the same button deletes the whole
    // project. The question then has to name the project and its number of versions.
    tree->setCurrentItem(tree->topLevelItem(1));
    QMetaObject::invokeMethod(remove, "click");
    QMessageBox* ask = waitForDialog(fx_.app());
    QVERIFY(ask != nullptr);
    QVERIFY2(ask->text().contains(QStringLiteral("\"Iris\" and its 2 versions")),
             qPrintable(ask->text()));
    ask->button(QMessageBox::No)->click();
    QTRY_VERIFY(openDialogs(fx_.app()).empty());
    // Answering No must not change a single byte of the history.
    QCOMPARE(everyFile(), before);

    QMetaObject::invokeMethod(remove, "click");
    ask = waitForDialog(fx_.app());
    QVERIFY(ask != nullptr);
    ask->button(QMessageBox::Yes)->click();
    QTRY_COMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Titanic"));
    QCOMPARE(folders(), QStringList{QStringLiteral("Titanic")});
    // What should be left is derived from the earlier snapshot by dropping the keys under "Iris/".
    // Titanic's files are then compared byte for byte, not just by name.
    QMap<QString, QByteArray> left = before;
    for (auto file = left.begin(); file != left.end();) {
        // erase() gives the entry after the removed one, so the loop head does not advance.
        // Stepping on from an erased iterator would be invalid.
        file = file.key().startsWith(QStringLiteral("Iris/")) ? left.erase(file) : std::next(file);
    }
    QCOMPARE(left.size(), 3);  // Titanic's notebook, index and prompts
    QCOMPARE(everyFile(), left);
}

void HistoryTest::renamingAProjectChangesOnlyItsName() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("Plot the iris data")));
    QVERIFY(generate(QStringLiteral("Titanic"), QStringLiteral("who survived")));
    QTreeWidget* tree = openHistory();
    const QMap<QString, QByteArray> before = everyFile();
    // Goes through the rename dialog once for the given row and either accepts or cancels it. A
    // failing QVERIFY or QCOMPARE in here returns from the lambda and not from the test, so each
    // call is followed by a currentTestFailed() check.
    const auto rename = [this, tree](int row, const QString& name, bool accept) {
        tree->setCurrentItem(tree->topLevelItem(row)->child(0));  // a version names its project
        QMetaObject::invokeMethod(find<QPushButton>(fx_.app(), "historyRenameButton"), "click");
        QInputDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            // Searched for on each turn of the wait, as the dialog may not exist yet when the
            // click returns.
            dialog =
                fx_.app().window->findChild<QInputDialog*>(QStringLiteral("historyRenameDialog"));
            return dialog != nullptr && dialog->isVisible();
        });
        QVERIFY(dialog != nullptr);
        // The dialog starts with the project's present name, even though a version row was
        // selected.
        QCOMPARE(dialog->textValue(), tree->topLevelItem(row)->text(0));
        dialog->setTextValue(name);
        accept ? dialog->accept() : dialog->reject();
        // Waits until the dialog has been deleted, so the next call cannot pick up this one.
        QTRY_VERIFY(fx_.app().window->findChild<QInputDialog*>() == nullptr);
    };

    QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("Iris"));
    rename(1, QStringLiteral("Flowers"), false);  // Cancel
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(everyFile(), before);
    // The spaces around the name are to be trimmed: row() below matches "Flowers" exactly.
    rename(1, QStringLiteral("  Flowers "), true);
    QVERIFY(!QTest::currentTestFailed());
    // Finds the row by name at each use, so nothing depends on where the renamed project is sorted
    // or on an item kept from before. Gives nullptr while no row has the new name.
    const auto row = [tree] {
        return tree->findItems(QStringLiteral("Flowers"), Qt::MatchExactly).value(0);
    };
    QTRY_VERIFY(row() != nullptr);
    QCOMPARE(row()->childCount(), 1);
    QCOMPARE(tree->findItems(QStringLiteral("Titanic"), Qt::MatchExactly).size(), 1);

    // The same folders and notebooks; only Iris's index has changed.
    const auto projects = services::HistoryStore(root()).projects();
    // Looked up by name, so the test does not depend on the project's place in the list.
    const auto flowers = std::find_if(projects.begin(), projects.end(),
                                      [](const auto& p) { return p.index.project == "Flowers"; });
    QVERIFY(flowers != projects.end());
    // The name is kept in index.json and the folder is not renamed with it, so the paths of the
    // notebooks stay valid.
    QCOMPARE(flowers->folder, QStringLiteral("Iris"));
    QCOMPARE(flowers->index.versions[0].task, std::string("Plot the iris data"));
    QMap<QString, QByteArray> after = everyFile();
    QVERIFY(after.value(QStringLiteral("Iris/index.json")) !=
            before.value(QStringLiteral("Iris/index.json")));
    // The index has just been shown to differ. Taking it out of both snapshots leaves files that
    // must be equal: Iris's notebook and prompts and everything of Titanic's.
    after.remove(QStringLiteral("Iris/index.json"));
    QMap<QString, QByteArray> unchanged = before;
    unchanged.remove(QStringLiteral("Iris/index.json"));
    QCOMPARE(after, unchanged);
    QVERIFY(services::HistoryStore(root())
                .project(QStringLiteral("Iris"))
                ->index.versions[0]
                .prompt.find("Plot the iris data") != std::string::npos);

    // A new generation under the new name goes to the same folder, and the
    // tab shows it when it is opened again.
    find<QTabWidget>(fx_.app(), "mainTabs")->setCurrentIndex(0);
    QVERIFY(generate(QStringLiteral("Flowers"), QStringLiteral("with a legend")));
    // "Flowers" has to be matched against the names in the indexes. Matching by folder name would
    // find nothing and create a third folder.
    QCOMPARE(folders().size(), 2);
    // The lambda row() holds this tree pointer, so its further use depends on the tab keeping its
    // widget.
    QCOMPARE(openHistory(), tree);
    QCOMPARE(row()->childCount(), 2);
    QCOMPARE(row()->child(0)->text(1), QStringLiteral("with a legend"));
}

// A large notebook is written off the interface thread, long after the
// generation's dialog; closing the window at once waits for it.
void HistoryTest::aVersionBeingWrittenWhenTheWindowClosesIsKept() {
    // One Python block for each number from 0 to 19999, enough cells that writing the notebook
    // takes noticeable time.
    std::string reply;
    for (int n = 0; n < 20000; ++n) {
        reply += "```python\nprint(" + std::to_string(n) + ")\n```\n\n";
    }
    // One plain answer: the service's own speed is not what is tested here.
    QVERIFY(server_->setReply(nlohmann::json{{"content", reply}, {"ignore_stream", true}}.dump())
                .has_value());
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    // The controls are driven by hand because generate() waits for the writer, and here the window
    // must be closed while the writer may still be busy.
    const Workbench w = workbench(fx_.app());
    w.projectName->setText(QStringLiteral("Large"));
    w.task->setPlainText(QStringLiteral("many cells"));
    QTest::mouseClick(w.generate, Qt::LeftButton);
    QVERIFY(waitForDialog(fx_.app()) != nullptr);
    closeDialogs(fx_.app());
    fx_.app().window->close();

    // Checked without a wait: close() itself has to return with the version already written.
    QVERIFY(!fx_.app().isKeeping());
    const auto projects = services::HistoryStore(root()).projects();
    QCOMPARE(projects.size(), std::size_t{1});
    QCOMPARE(projects[0].index.versions.size(), std::size_t{1});
    QCOMPARE(projects[0].index.versions[0].cells, 20001);  // and the title
    const auto bytes = services::HistoryStore(root()).notebook(projects[0].folder, "v0001.ipynb");
    QVERIFY(bytes.has_value());
    // The number of the last block. Finding it shows that the file was written to its end.
    QVERIFY(bytes->find("print(19999)") != std::string::npos);
    // Puts the usual reply back on the shared server for the tests that follow.
    QVERIFY(server_->replyWithContent(kReply).has_value());
}

void HistoryTest::aDamagedProjectIsShownAndTheOthersStayWhole() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("whole")));
    // The damaged project is put on disk while the window is open but before the history tab is,
    // so the tab meets it when it reads the folder.
    QDir().mkpath(root() + QStringLiteral("/broken"));
    for (const auto& [name, bytes] :
         {std::pair{"index.json", "{ not an index"}, std::pair{"v0001.ipynb", "not a notebook"}}) {
        QFile file(root() + QStringLiteral("/broken/") + QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    const QString summary = workbench(fx_.app()).preview->toPlainText();
    QTreeWidget* tree = openHistory();
    QCOMPARE(tree->topLevelItemCount(), 2);
    // Matched by the start of the text, so the row may say more than the folder's name.
    QTreeWidgetItem* broken =
        tree->findItems(QStringLiteral("broken"), Qt::MatchStartsWith).value(0);
    QVERIFY(broken != nullptr);
    // The index cannot be read, yet v0001.ipynb is still listed as a version.
    QCOMPARE(broken->childCount(), 1);

    // Opening the damaged notebook says so and leaves the workbench as it was.
    tree->setCurrentItem(broken->child(0));
    QMetaObject::invokeMethod(find<QPushButton>(fx_.app(), "historyOpenButton"), "click");
    QMessageBox* error = waitForDialog(fx_.app());
    QVERIFY(error != nullptr);
    QVERIFY(error->text().contains(QStringLiteral("could not be opened")));
    closeDialogs(fx_.app());
    QCOMPARE(workbench(fx_.app()).preview->toPlainText(), summary);
}

// Follows one change through all its effects: the request sent, the notebook shown, the version
// kept, undo, a restart, and the loss of the parent.
void HistoryTest::aFollowUpIsAVersionOfItsParentAndUndoGoesBack() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(server_->replyWithContent(kReply).has_value());
    QVERIFY(fx_.open());
    auto* undo = find<QPushButton>(fx_.app(), "undoButton");
    // Without a notebook there is nothing to ask a change of.
    QVERIFY(!find<QPushButton>(fx_.app(), "followUpButton")->isEnabled());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("Plot the iris data")));
    // A first generation has no parent, so there is nothing to undo yet.
    QVERIFY(!undo->isEnabled());
    // The project's name changes on the workbench; the change stays with its project.
    workbench(fx_.app()).projectName->setText(QStringLiteral("Renamed"));

    QVERIFY(server_->replyWithContent("```python\nprint('legend')\n```\n").has_value());
    QCOMPARE(followUp(QStringLiteral("add a legend")),
             QStringLiteral("Notebook generated successfully!"));
    // The request carries the task, the cells as they were and the change,
    // but not the title cell, which the program writes itself.
    const auto body = server_->lastBody();
    QVERIFY(body.has_value());
    // The body is searched as raw JSON, where a line break is written as a backslash and an n;
    // hence the doubled backslashes.
    for (const char* part :
         {"Plot the iris data", "```markdown\\n# Intro\\n```", "print('hi')", "add a legend"}) {
        QVERIFY2(body->find(part) != std::string::npos, part);
    }
    // These words belong to the title cell, so their absence shows that it was left out of the
    // request.
    QVERIFY(body->find("Generated at") == std::string::npos);
    QVERIFY(find<QLineEdit>(fx_.app(), "followUpEntry")->text().isEmpty());
    const auto& cells = fx_.app().generator->GetNotebook().Cells;
    // The reply replaces the notebook and is not added to it: two cells, not the earlier three
    // plus one.
    QCOMPARE(cells.size(), std::size_t{2});  // a title of its own and the reply's cell
    // The new title takes the name now on the workbench, while the version is still filed under
    // Iris, as the single project below shows.
    QVERIFY(cells[0].Source[0].starts_with("# Renamed"));
    QVERIFY(workbench(fx_.app()).preview->toPlainText().contains(QStringLiteral("legend")));

    const auto projects = services::HistoryStore(root()).projects();
    QCOMPARE(projects.size(), std::size_t{1});
    const auto& versions = projects[0].index.versions;
    QCOMPARE(versions.size(), std::size_t{2});
    QCOMPARE(versions[1].origin, history::Origin::FollowUp);
    // A parent is named by its notebook's file name. The task stays that of the first generation,
    // and the change is kept apart as the instruction.
    QCOMPARE(versions[1].parent, versions[0].file);
    QCOMPARE(versions[1].instruction, std::string("add a legend"));
    QCOMPARE(versions[1].task, std::string("Plot the iris data"));
    QCOMPARE(versions[1].model, std::string("gpt-test"));
    const auto kept = services::HistoryStore(root()).project(projects[0].folder);
    QVERIFY(kept.has_value());
    QVERIFY(kept->index.versions[1].prompt.find("add a legend") != std::string::npos);
    QCOMPARE(versions[1].cells, 2);

    // Undo shows the parent again; the undone version stays kept.
    QVERIFY(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(fx_.app().generator->GetNotebook().Cells.size(), std::size_t{3});
    QVERIFY(workbench(fx_.app()).preview->toPlainText().contains(QStringLiteral("print('hi')")));
    // Undo brings back the project's own name along with the parent's cells.
    QCOMPARE(workbench(fx_.app()).projectName->text(), QStringLiteral("Iris"));
    // The parent came from a plain generation, so one step back is the end of the chain.
    QVERIFY(!undo->isEnabled());
    QCOMPARE(services::HistoryStore(root()).projects()[0].index.versions.size(), std::size_t{2});

    // Started again: the same history, and the change's parent still known.
    fx_.app().window->close();
    QVERIFY(fx_.open());
    QTreeWidget* tree = openHistory();
    QCOMPARE(tree->topLevelItemCount(), 1);
    // A follow-up is listed by its instruction, a generation by its task.
    QCOMPARE(versionRow(0, 0)->text(1), QStringLiteral("add a legend"));
    QCOMPARE(versionRow(0, 1)->text(1), QStringLiteral("Plot the iris data"));
    tree->setCurrentItem(versionRow(0, 0));
    QMetaObject::invokeMethod(find<QPushButton>(fx_.app(), "historyOpenButton"), "click");
    // The window was rebuilt, so the earlier pointer belongs to the old one and must not be used.
    undo = find<QPushButton>(fx_.app(), "undoButton");
    QVERIFY(undo->isEnabled());
    // Once the parent is gone, there is nothing to go back to.
    const QString folder = QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    // versions still refers to the list read before the restart, a copy in this test, so the
    // parent's file name is at hand even as the file is removed.
    QVERIFY(services::HistoryStore(root()).removeVersion(folder, versions[0].file).has_value());
    // The store was changed behind the window's back. The signal makes the window look again, and
    // the button has to follow before emit returns.
    emit fx_.app().historyChanged();
    QVERIFY(!undo->isEnabled());
}

void HistoryTest::aCutOffFollowUpIsAnnouncedAndAFailedOneKeepsTheNotebook() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(server_->replyWithContent(kReply).has_value());
    QVERIFY(fx_.open());
    QVERIFY(generate(QStringLiteral("Iris"), QStringLiteral("Plot the iris data")));

    // A whole Markdown block followed by a Python block that never closes, with "length" as the
    // reason for stopping. The doubled backslashes leave JSON escapes in the string.
    const std::string cutOffReply =
        "{\"content\": \"```markdown\\n# A\\n```\\n```python\\nprint(\", "
        "\"finish_reason\": \"length\"}";
    QVERIFY(server_->setReply(cutOffReply).has_value());
    const QString cutOff = followUp(QStringLiteral("shorter"));
    QVERIFY2(cutOff.contains(QStringLiteral("cut off")), qPrintable(cutOff));
    // Taken as a copy, because the list returned by projects() is gone at the end of the
    // statement.
    auto versions = services::HistoryStore(root()).projects()[0].index.versions;
    QCOMPARE(versions.size(), std::size_t{2});
    QCOMPARE(versions[1].cells, 2);  // the title and the one complete block
    QCOMPARE(versions[1].parent, versions[0].file);

    // A change that fails leaves the notebook it was asked of, kept as it was.
    QTest::mouseClick(find<QPushButton>(fx_.app(), "undoButton"), Qt::LeftButton);
    // Undo has put the parent back. The check for print('hi') confirms this before the text serves
    // as the state to be preserved.
    const QString summary = workbench(fx_.app()).preview->toPlainText();
    QVERIFY2(summary.contains(QStringLiteral("print('hi')")), qPrintable(summary));
    QVERIFY(server_->setReply("{\"status\": 500, \"body\": \"{}\"}").has_value());
    const QString failed = followUp(QStringLiteral("again"));
    QVERIFY2(failed.startsWith(QStringLiteral("Generation failed")), qPrintable(failed));
    QCOMPARE(workbench(fx_.app()).preview->toPlainText(), summary);
    QVERIFY(workbench(fx_.app()).exportButton->isEnabled());
    // The failed change adds no version: the first generation and the cut-off change remain.
    QCOMPARE(services::HistoryStore(root()).projects()[0].index.versions.size(), std::size_t{2});
}

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
