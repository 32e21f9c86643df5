// Checking the generated notebook from the real window, offscreen: a real
// python3 kernel (Debian's nbclient and ipykernel), repair through the
// loopback fake chat-completion server, a package installed from a local
// wheel folder, Cancel and close ending the kernel.

#include "app.h"
#include "gui_test_support.h"
#include "history_store.h"
#include "i18n/i18n.h"
#include "support/fake_openai_server.h"
#include "support/python_folder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "text.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace velnarod;
using namespace velnarod::test;
using gui::fromQ;
using gui::toQ;

namespace {

// A kernel start and a few cells; generous for a busy machine.
constexpr int kRunTimeout = 90000;

// Wraps code in a Markdown python fence with a newline on each side, so several results can be
// joined into one reply in which each block becomes a code cell.
QString fenced(const QString& code) {
    return QStringLiteral("```python\n") + code + QStringLiteral("\n```\n");
}

// Collects one label per result row, in child order, so index 3 is notebook cell index 3 and shows
// the number 4. Just the direct children count as rows. The pointers belong to the rows on
// display, so callers fetch them anew after each check.
std::vector<QLabel*> rowLabels(const gui::App& app) {
    std::vector<QLabel*> labels;
    auto* view = find<QWidget>(app, "checkResultsView");
    for (auto* row : view->findChildren<QWidget*>(QStringLiteral("cellResultRow"),
                                                  Qt::FindDirectChildrenOnly)) {
        labels.push_back(row->findChild<QLabel*>(QStringLiteral("cellResultLabel")));
    }
    return labels;
}

QStringList rowTexts(const gui::App& app) {
    QStringList texts;
    for (QLabel* label : rowLabels(app)) {
        texts << label->text();
    }
    return texts;
}

QLabel* status(const gui::App& app) {
    return find<QLabel>(app, "statusText");
}

// A prefix is enough where the tail varies: "> Check complete" matches both "2 of 4 code cells
// failed" and "every code cell ran". The result of an earlier run matches too, so a wait for a
// second run depends on the click having replaced the old text already.
bool statusStartsWith(const gui::App& app, const QString& prefix) {
    return status(app)->text().startsWith(prefix);
}

}  // namespace

// Drives the check as a user would. generate() sets the fake server's reply and produces a
// notebook, clickCheck() starts the run, and the tests then read the status line, the result rows
// and the notebook itself. The kernel works while the window stays responsive, so results are
// awaited with the QTRY macros and not read straight after a click. python_ holds the folder with
// the interpreter, the wheels, the installed modules and the kernel's process id.
class NotebookCheckTest : public test::ServedWindowSuite {
    Q_OBJECT

private slots:
    void checkRepairAndInstall();
    void consentRefusedRunsNothing();
    void cancelAndCloseEndTheKernel();
    void missingPythonOrModulesAreExplained();
    void repairsAndChecksAreKept();

private:
    void setUpTest() override;
    void tearDownTest() override;
    // Generates a notebook of these code cells through the window.
    void generate(const QStringList& cells);
    void clickCheck();
    int kernelPid() const;

    // Made in setUpTest and dropped in tearDownTest, so files such as kernel.pid or an installed
    // package do not carry over between tests.
    std::unique_ptr<PythonFolder> python_;
};

void NotebookCheckTest::setUpTest() {
    python_ = std::make_unique<PythonFolder>();
    configureOpenAi(fx_.cfg(), server_->apiBase());
}

void NotebookCheckTest::tearDownTest() {
    python_.reset();
}

void NotebookCheckTest::generate(const QStringList& cells) {
    // The opening sentence becomes a Markdown cell of its own, so the code cells start at number
    // 2: a call with two cells gives 1 Markdown, 2 Code, 3 Code.
    QString reply = QStringLiteral("Here it is.\n");
    for (const QString& cell : cells) {
        reply += fenced(cell);
    }
    // The reply must be in place before the generate button is clicked, because that click sends
    // the request.
    QVERIFY(server_->replyWithContent(fromQ(reply)).has_value());
    QVERIFY(fx_.open());
    find<QPlainTextEdit>(fx_.app(), "taskDescriptionEntry")->setPlainText(QStringLiteral("task"));
    // There is nothing to check before a notebook has been generated; the same button is expected
    // to be enabled at the end.
    QVERIFY(!find<QPushButton>(fx_.app(), "checkButton")->isEnabled());
    QTest::mouseClick(find<QPushButton>(fx_.app(), "generateButton"), Qt::LeftButton);
    QVERIFY(waitForDialog(fx_.app()) != nullptr);
    // The completion dialog is closed here so that the next waitForDialog in a test returns that
    // test's own dialog.
    closeDialogs(fx_.app());
    QVERIFY(find<QPushButton>(fx_.app(), "checkButton")->isEnabled());
}

void NotebookCheckTest::clickCheck() {
    QTest::mouseClick(find<QPushButton>(fx_.app(), "checkButton"), Qt::LeftButton);
}

// Reads the process id that the cell in cancelAndCloseEndTheKernel writes. A missing or empty file
// leaves the -1, so callers wait for the file first.
int NotebookCheckTest::kernelPid() const {
    std::ifstream in(python_->dir.file("kernel.pid"));
    int pid = -1;
    in >> pid;
    return pid;
}

// One long session, because each step needs the state left by the one before: consent, a check
// with two failures, an install that cures one, a repair that cures the other, a reply without
// code, and a second install that no longer asks.
void NotebookCheckTest::checkRepairAndInstall() {
    const std::string wheels = python_->dir.file("wheels");
    const std::string site = python_->dir.file("site");
    writeDemoWheel(wheels, "velnarod_gui_demo");
    // pip reads its options from PIP_ variables: no index, and the local wheel folder as the
    // source, so the install needs no network. All four variables are set before the check because
    // pip and the kernel run as child processes and inherit them.
    ScopedEnv noIndex("PIP_NO_INDEX", "1");
    ScopedEnv findLinks("PIP_FIND_LINKS", wheels);
    ScopedEnv target("PIP_TARGET", site);      // not into the system's Python
    ScopedEnv pythonPath("PYTHONPATH", site);  // where the kernel then finds it
    // One cell for each outcome: plain output, an image, an error in the code, and a module that
    // is not installed yet.
    generate({"print('ok')", "import matplotlib.pyplot as plt\nplt.plot([1, 3, 2])\nplt.show()",
              "1/0", "import velnarod_gui_demo\nprint(velnarod_gui_demo.ANSWER)"});
    // Taken after generate(), which is what opens the window.
    gui::App& app = fx_.app();

    // The first check asks before running anything; the answer is kept.
    clickCheck();
    QMessageBox* consent = waitForDialog(app);
    QVERIFY(consent != nullptr);
    QCOMPARE(consent->objectName(), QStringLiteral("runConsentDialog"));
    QVERIFY(consent->text().contains(QStringLiteral("with your user rights")));
    QTest::mouseClick(consent->button(QMessageBox::Yes), Qt::LeftButton);
    QVERIFY(fx_.cfg().GetRunConsent());

    auto* progress = find<QProgressBar>(app, "checkProgressBar");
    // The maximum is the number of code cells, 4, although the notebook has 5 cells: the Markdown
    // cell is not run and does not count.
    QTRY_VERIFY_WITH_TIMEOUT(progress->isVisible() && progress->maximum() == 4, kRunTimeout);
    QVERIFY(!find<QPushButton>(app, "generateButton")->isEnabled());
    QVERIFY(find<QPushButton>(app, "cancelCheckButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
    QCOMPARE(status(app)->text(), QStringLiteral("> Check complete: 2 of 4 code cells failed"));
    // Rows number all cells while the status counts code cells, so 5 rows go with "2 of 4". The
    // dash marks a cell that was not run.
    QCOMPARE(rowTexts(app), (QStringList{
                                "– 1. [Markdown]",
                                "✓ 2. [Code]",
                                "✓ 3. [Code]",
                                "✗ 4. [Code] ZeroDivisionError: division by zero",
                                "✗ 5. [Code] ModuleNotFoundError: No module named "
                                "'velnarod_gui_demo'",
                            }));
    auto* image = find<QLabel>(app, "cellImageLabel");
    QVERIFY(image != nullptr);
    QVERIFY(!image->pixmap().isNull());
    QVERIFY(image->pixmap().width() <= 160);
    QVERIFY(find<QPushButton>(app, "generateButton")->isEnabled());
    // The notebook keeps what the run produced, so an export shows it.
    const auto& cells = app.generator->GetNotebook().Cells;
    // Index 2 is the plot, the second code cell after the Markdown one, so the kernel counted it
    // as 2. value_or(0) turns a missing count into a plain mismatch.
    QCOMPARE(cells[2].ExecutionCount.value_or(0), 2);
    QVERIFY(cells[2].Outputs.at(0).Data.contains("image/png"));

    // Install the missing module, then the check runs again by itself.
    QPushButton* install = find<QPushButton>(app, "installButton");
    QVERIFY(install != nullptr);
    QCOMPARE(install->text(), QStringLiteral("Install velnarod_gui_demo"));
    QCOMPARE(install->accessibleName(),
             QStringLiteral("Install the PyPI project velnarod_gui_demo, which provides the "
                            "module velnarod_gui_demo"));
    // It names the project and asks first; No installs nothing.
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        // The same button is clicked in both rounds, so a No has to leave it in place and usable.
        QTest::mouseClick(install, Qt::LeftButton);
        QMessageBox* ask = waitForDialog(app);
        QVERIFY(ask != nullptr);
        QCOMPARE(ask->objectName(), QStringLiteral("installConsentDialog"));
        QVERIFY2(ask->text().startsWith(QStringLiteral(
                     "Install the PyPI project \"velnarod_gui_demo\" into the Python at ")),
                 qPrintable(ask->text()));
        QTest::mouseClick(ask->button(answer), Qt::LeftButton);
        if (answer == QMessageBox::No) {
            // Leaves time for an install that should not have started to show itself, by an
            // enabled cancel button or by files in the target folder.
            QTest::qWait(200);
            QVERIFY(!find<QPushButton>(app, "cancelCheckButton")->isEnabled());
            QVERIFY(!std::filesystem::exists(site + "/velnarod_gui_demo"));
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
    // Cell 5 can now import its module, so of the two failures just the division in cell 4 is
    // left.
    QCOMPARE(status(app)->text(), QStringLiteral("> Check complete: 1 of 4 code cells failed"));
    QVERIFY(std::filesystem::exists(site + "/velnarod_gui_demo/__init__.py"));

    // Repair the division: the reply's python block is shown beside the cell
    // and changes nothing, and runs nowhere, until it is applied.
    auto* proposal = find<QWidget>(app, "repairProposalPanel");
    auto* diff = find<QPlainTextEdit>(app, "repairDiffView");
    // A cell's source is a list of pieces, joined here to compare it as one text. Index 3 is the
    // division, shown as cell 4, and it is read from the notebook at each call to reveal any
    // change.
    const auto cellSource = [&app] {
        std::string joined;
        for (const std::string& piece : app.generator->GetNotebook().Cells[3].Source) {
            joined += piece;
        }
        return joined;
    };
    const auto askForRepair = [&] {
        // Set anew for each request, before the click that sends it; the test asks twice, once to
        // discard and once to apply.
        QVERIFY(server_->replyWithContent("```python\nprint(1 / 1)\n```\n").has_value());
        const auto repairs = find<QWidget>(app, "checkResultsView")
                                 ->findChildren<QPushButton*>(QStringLiteral("repairButton"));
        // Exactly one cell still fails with an error a repair can address, so exactly one button
        // is expected and the first is the right one.
        QCOMPARE(repairs.size(), 1);
        QTest::mouseClick(repairs.front(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(proposal->isVisible(), kRunTimeout);
    };
    // The text before any proposal, against which both the pending and the discarded state are
    // compared.
    const std::string failing = cellSource();
    QVERIFY(failing.starts_with("1/0"));
    QVERIFY(!proposal->isVisible());
    askForRepair();
    QCOMPARE(status(app)->text(),
             QStringLiteral("> Review the proposed change to cell 4, then apply or discard it"));
    // The old line is marked with a minus and the new one with a plus.
    QCOMPARE(diff->toPlainText(), QStringLiteral("- 1/0\n+ print(1 / 1)\n"));
    QVERIFY(diff->isReadOnly());
    QCOMPARE(diff->accessibleName(), QStringLiteral("Proposed change to cell 4"));
    // While the proposal is pending, neither the notebook nor the preview may contain it; just the
    // diff view shows it.
    QCOMPARE(cellSource(), failing);
    QVERIFY(!find<QPlainTextEdit>(app, "previewEntry")->toPlainText().contains("print(1 / 1)"));
    QTest::qWait(300);  // no check starts by itself
    QVERIFY(!find<QProgressBar>(app, "checkProgressBar")->isVisible());
    QCOMPARE(rowTexts(app).at(3),
             QStringLiteral("✗ 4. [Code] ZeroDivisionError: division by zero"));

    // Discarded, it leaves the cell as it was.
    QTest::mouseClick(find<QPushButton>(app, "discardRepairButton"), Qt::LeftButton);
    QVERIFY(!proposal->isVisible());
    QCOMPARE(status(app)->text(),
             QStringLiteral("> The proposed change was discarded; the cell is unchanged"));
    QCOMPARE(cellSource(), failing);

    // Applied, it replaces the cell and the check runs again.
    askForRepair();
    // This single click closes the panel, replaces the cell and starts a new check, so the test
    // does not call clickCheck() here.
    QTest::mouseClick(find<QPushButton>(app, "applyRepairButton"), Qt::LeftButton);
    QVERIFY(!proposal->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
    QCOMPARE(status(app)->text(), QStringLiteral("> Check complete: every code cell ran"));
    // The request body holds the name of the error, which shows that the service was told how the
    // cell failed and not just given its code.
    QVERIFY(server_->lastBody()->find("ZeroDivisionError") != std::string::npos);
    QVERIFY(find<QPlainTextEdit>(app, "previewEntry")->toPlainText().contains("print(1 / 1)"));
    QCOMPARE(rowTexts(app).at(3), QStringLiteral("✓ 4. [Code]"));

    // A reply without a python block changes nothing.
    QVERIFY(server_->replyWithContent("No idea.").has_value());
    // Changes the notebook directly, without the window, to get a new failure. Index 1 is the
    // first code cell, shown as cell 2.
    app.generator->ReplaceCellSource(1, {"undefined_name"});
    clickCheck();
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
    QCOMPARE(rowTexts(app).at(1),
             QStringLiteral("✗ 2. [Code] NameError: name 'undefined_name' is not defined"));
    QTest::mouseClick(find<QPushButton>(app, "repairButton"), Qt::LeftButton);
    QMessageBox* noCode = waitForDialog(app);
    QVERIFY(noCode != nullptr);
    QCOMPARE(noCode->text(), QStringLiteral("The AI service's reply holds no python block; the "
                                            "cell is unchanged."));
    // The source must still be the text put in above: a reply with no code to propose leaves the
    // cell alone.
    QCOMPARE(app.generator->GetNotebook().Cells[1].Source,
             (std::vector<std::string>{"undefined_name"}));
    closeDialogs(app);

    // The answer for a project holds for the rest of the session.
    std::filesystem::remove_all(site);
    clickCheck();
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
    QTest::mouseClick(find<QPushButton>(app, "installButton"), Qt::LeftButton);
    // Looked at straight after the click: the Yes given earlier for this project still counts, so
    // no consent dialog opens.
    QVERIFY(openDialogs(app).empty());
    // The package files are awaited before the final status, because the check that follows the
    // install depends on them.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(site + "/velnarod_gui_demo/__init__.py"),
                             kRunTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
}

void NotebookCheckTest::consentRefusedRunsNothing() {
    generate({"print('never')"});
    clickCheck();
    QMessageBox* consent = waitForDialog(fx_.app());
    QVERIFY(consent != nullptr);
    QTest::mouseClick(consent->button(QMessageBox::No), Qt::LeftButton);
    QVERIFY(!fx_.cfg().GetRunConsent());
    QTest::qWait(200);
    QVERIFY(!find<QProgressBar>(fx_.app(), "checkProgressBar")->isVisible());
    // The status is still the one left by the generation, so the refused check did not report
    // anything, not even a start.
    QCOMPARE(status(fx_.app())->text(), QStringLiteral("> Generation complete!"));
}

void NotebookCheckTest::cancelAndCloseEndTheKernel() {
    // Consent is given in advance, so the click on Check leads straight to the run without a
    // dialog to answer.
    fx_.cfg().SetRunConsent(true);
    const QString pidFile = toQ(python_->dir.file("kernel.pid"));
    // The cell writes its process id to a temporary name and then renames it. The rename happens
    // in one step, so once kernel.pid exists it is complete. The sleep of 300 seconds is longer
    // than the 90 second wait, so the cell is still running when the test stops it.
    const QString cell =
        QStringLiteral("import os, time\nopen(%1 + '.tmp', 'w').write(str(os.getpid()))\n"
                       "os.rename(%1 + '.tmp', %1)\ntime.sleep(300)")
            .arg(QStringLiteral("'") + pidFile + QStringLiteral("'"));
    generate({cell});
    gui::App& app = fx_.app();

    clickCheck();
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(python_->dir.file("kernel.pid")), kRunTimeout);
    // The count covers code cells alone: the only code cell is "1 of 1" here although its row
    // carries the number 2.
    QCOMPARE(status(app)->text(), QStringLiteral("> Checking cell 1 of 1..."));
    int kernel = kernelPid();
    QTest::mouseClick(find<QPushButton>(app, "cancelCheckButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(app)->text(), QStringLiteral("> Check cancelled"), 10000);
    QVERIFY(processGone(kernel));
    // The interrupted cell gets the dash of a cell without a result, neither a tick nor a cross.
    QCOMPARE(rowTexts(app).at(1), QStringLiteral("– 2. [Code]"));
    QVERIFY(find<QPushButton>(app, "checkButton")->isEnabled());

    // Closing the window ends a running check the same way.
    std::filesystem::remove(python_->dir.file("kernel.pid"));
    clickCheck();
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(python_->dir.file("kernel.pid")), kRunTimeout);
    kernel = kernelPid();
    app.window->close();
    fx_.tearDown();  // the panel goes, and waits for its thread
    QVERIFY(processGone(kernel));
    // tearDown() was called early to end the check, so the fixture is set up again and left as the
    // test found it.
    fx_.setUp();
}

// With no usable Python the check offers a set-up, a choice and a cancel;
// it names the Python a set-up would build on; a chosen Python is kept in
// Settings and the check runs on it.
void NotebookCheckTest::missingPythonOrModulesAreExplained() {
    fx_.cfg().SetRunConsent(true);
    generate({"print('x')"});
    gui::App& app = fx_.app();
    // An empty result replaces the search for interpreters, so the dialog appears whatever is
    // installed on the machine.
    app.pythons.setFound({});
    clickCheck();
    QMessageBox* box = waitForDialog(app);
    QVERIFY(box != nullptr);
    QCOMPARE(box->objectName(), QStringLiteral("missingPythonDialog"));
    QVERIFY(box->text().startsWith(QStringLiteral("Preview and Check need a Python with Jupyter")));
    // With no interpreter found there is none to name; the sentence is expected further down,
    // where one exists but lacks packages.
    QVERIFY(!box->text().contains(QStringLiteral("The Python at")));
    for (const char* name : {"setUpPythonButton", "choosePythonButton", "cancelPythonButton"}) {
        QVERIFY2(box->findChild<QPushButton*>(name) != nullptr, name);
    }
    box->findChild<QPushButton*>("cancelPythonButton")->click();
    QTRY_VERIFY(openDialogs(app).empty());
    QVERIFY(find<QPushButton>(app, "checkButton")->isEnabled());
    // Cancelling must not store a choice.
    QVERIFY(fx_.cfg().GetPythonPath().empty());

    // An interpreter without the packages the check needs, found for real.
    std::filesystem::remove(python_->interpreter);
    // The script starts the real Python with -I and -S, which leave out the user's environment and
    // the site packages. It runs as an interpreter but cannot import the modules the check needs.
    // Its paths are absolute, so the changed PATH below does not stop it.
    writeWholeFile(python_->interpreter, "#!/bin/sh\nexec /usr/bin/python3 -I -S \"$@\"\n");
    std::filesystem::permissions(python_->interpreter, std::filesystem::perms::owner_all);
    // PATH names a folder entry that holds no Python, so the machine's own interpreter is not
    // found that way and the prepared one is reported.
    ScopedEnv path("PATH", python_->dir.file("nothing-here"));
    // Runs the real search again, replacing the empty result set above.
    app.pythons.refresh();
    clickCheck();
    box = waitForDialog(app);
    QVERIFY(box != nullptr);
    QVERIFY2(box->text().contains(toQ("The Python at " + python_->interpreter +
                                      " lacks notebook nbclient ipykernel")),
             qPrintable(box->text()));

    box->findChild<QPushButton*>("choosePythonButton")->click();
    QFileDialog* files = nullptr;
    // The lookup is inside the condition, so it is repeated at each try until the dialog both
    // exists and is visible.
    QTRY_VERIFY((files = app.window->findChild<QFileDialog*>("pythonFileDialog")) != nullptr &&
                files->isVisible());
    files->selectFile(QStringLiteral("/usr/bin/python3"));
    // QFileDialog declares accept() as protected, while it is public in QDialog. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(files)->accept();
    QTRY_COMPARE(toQ(fx_.cfg().GetPythonPath()), QStringLiteral("/usr/bin/python3"));
    // The choice alone leads to a finished check; the button is not clicked again.
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
    QCOMPARE(app.pythons.resolved()->candidate.origin, check::PythonOrigin::Chosen);
}

// The history keeps what a check found on the version checked, and an
// applied repair as a version of the one repaired.
void NotebookCheckTest::repairsAndChecksAreKept() {
    fx_.cfg().SetRunConsent(true);
    generate({"print('ok')", "1/0"});
    gui::App& app = fx_.app();
    const QString root = toQ(fx_.dir().file("history"));
    // Opens a new store at each call, so the versions come from what was written to disk and not
    // from the window's memory. Without a project the list is empty, and the size checks below
    // fail cleanly.
    const auto versions = [&root] {
        const auto projects = services::HistoryStore(root).projects();
        return projects.empty() ? std::vector<history::Version>{} : projects[0].index.versions;
    };
    clickCheck();
    QTRY_VERIFY_WITH_TIMEOUT(statusStartsWith(app, "> Check complete"), kRunTimeout);
    // A check marks the version it ran on and does not add one, so there is still a single version
    // after the run.
    QCOMPARE(versions().size(), std::size_t{1});
    QCOMPARE(versions()[0].check, history::CheckState::Failed);

    QVERIFY(server_->replyWithContent("```python\nprint(1 / 1)\n```\n").has_value());
    QTest::mouseClick(find<QPushButton>(app, "repairButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(app, "repairProposalPanel")->isVisible(), kRunTimeout);
    QTest::mouseClick(find<QPushButton>(app, "applyRepairButton"), Qt::LeftButton);
    // The whole text is compared because the earlier status also started with "> Check complete";
    // a prefix could match the failed run.
    QTRY_COMPARE_WITH_TIMEOUT(status(app)->text(),
                              QStringLiteral("> Check complete: every code cell ran"), kRunTimeout);
    // Versions are stored oldest first: index 0 is the generated notebook, index 1 the repaired
    // one, whose parent is the file of the first. The failed result must stay on the old version.
    const auto kept = versions();
    QCOMPARE(kept.size(), std::size_t{2});
    QCOMPARE(kept[1].origin, history::Origin::Repaired);
    QCOMPARE(kept[1].parent, kept[0].file);
    QCOMPARE(kept[1].task, std::string("task"));
    QCOMPARE(kept[1].check, history::CheckState::Passed);
    QCOMPARE(kept[0].check, history::CheckState::Failed);
    QVERIFY(find<QPushButton>(app, "undoButton")->isEnabled());

    // Started again, the History tab shows both with what their checks found.
    app.window->close();
    // Opens a second window over the same folder, so what the History tab shows has been read back
    // from disk.
    QVERIFY(fx_.open());
    // The tree is built when the History tab is first opened, so the tab is selected before the
    // tree is looked up.
    find<QTabWidget>(fx_.app(), "mainTabs")->setCurrentIndex(2);
    QTreeWidget* tree = find<QTreeWidget>(fx_.app(), "historyTree");
    QVERIFY(tree != nullptr && tree->topLevelItemCount() == 1);
    const QTreeWidgetItem* project = tree->topLevelItem(0);
    // The tree lists the newest version first, the reverse of the stored order: child 0 is the
    // repair and child 1 the original. Column 1 tells where a version came from, column 4 what its
    // check found.
    QCOMPARE(project->child(0)->text(1), QStringLiteral("Repaired after a check"));
    QCOMPARE(project->child(0)->text(4), QStringLiteral("passed"));
    QCOMPARE(project->child(1)->text(4), QStringLiteral("failed"));
}

QTEST_MAIN(NotebookCheckTest)
#include "notebook_check_test.moc"
