// The Python set-up dialog over the real window: the plan it shows, the
// choices it keeps in the settings, an index address it refuses, and (on
// Linux) a whole set-up of a venv on Debian's Python, which needs nothing
// from the index when the data-science starter is off.

#include "app.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "python_paths.h"
#include "python_setup_dialog.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace velnarod;
using namespace velnarod::test;

// Each test opens the dialog with open() and then reaches its widgets through part() by object
// name, so a renamed widget breaks the tests. QTest runs init() before and cleanup() after each
// test function, while data_ and dataHome_ live as long as the test object and are shared by all
// three tests.
class PythonSetupDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(i18n::Init("en_US").has_value()); }
    void init() {
        fx_.setUp();
        QVERIFY(fx_.open());
    }
    void cleanup() {
        // The dialog is found through the window, so it has to go before tearDown(). A test that
        // is skipped opens none; dialog() is then null and the delete does nothing.
        delete dialog();
        fx_.tearDown();
    }
    void showsThePlanWithLabelledControls();
    void refusesAPlainAddressAndKeepsTheSettings();
    void setsUpAVenvAndHandsOverItsInterpreter();

private:
    // The call has to return with the dialog still open, since the tests drive it afterwards. A
    // null result means that the window has no dialog of that name.
    QDialog* open(const QString& base, std::function<void(const QString&)> onReady = {}) {
        gui::openPythonSetup(fx_.app(), fx_.app().window.get(), base, std::move(onReady));
        return dialog();
    }
    QDialog* dialog() {
        return fx_.app().window->findChild<QDialog*>(QStringLiteral("pythonSetupDialog"));
    }
    // Needs an open dialog. The result is null when the name or the type T does not match, and
    // most callers dereference it directly.
    template <typename T>
    T* part(const char* name) {
        return dialog()->findChild<T*>(QString::fromLatin1(name));
    }

    WindowFixture fx_;
    TempDir data_;
    // Declared after data_ because members are initialized in order and this one needs the
    // folder's path; it is also destroyed first.
    ScopedEnv dataHome_{"XDG_DATA_HOME", data_.path()};
};

void PythonSetupDialogTest::showsThePlanWithLabelledControls() {
    QDialog* shown = open(QStringLiteral("/usr/bin/python3"));
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->windowModality(), Qt::WindowModal);
    const QString plan = part<QLabel>("setupPlanLabel")->text();
    QVERIFY2(plan.contains(services::ownPythonEnvironmentHome()), qPrintable(plan));
    QVERIFY2(plan.contains(QStringLiteral("notebook nbclient ipykernel numpy")), qPrintable(plan));
    // The label is read straight after the change, with no wait, so the plan has to be rewritten
    // within the toggle itself.
    part<QCheckBox>("starterCheckBox")->setChecked(false);
    QVERIFY(!part<QLabel>("setupPlanLabel")->text().contains(QStringLiteral("numpy")));

    auto* index = part<QComboBox>("packageIndexSelect");
    QCOMPARE(index->count(), 6);
    QCOMPARE(index->currentText(), QStringLiteral("PyPI (pypi.org)"));
    // isHidden() asks for the widget's own hidden flag, so the answer does not depend on whether
    // its parents are on screen.
    QVERIFY(part<QLineEdit>("packageIndexEntry")->isHidden());
    // The last entry, index 5 of the 6, is the one for a typed address and brings up the line
    // edit.
    index->setCurrentIndex(index->count() - 1);
    QVERIFY(!part<QLineEdit>("packageIndexEntry")->isHidden());
    // The cast gives the braced list one element type; with a QComboBox* first, its type could not
    // be deduced.
    for (QWidget* control : {static_cast<QWidget*>(index), part<QWidget>("packageIndexEntry"),
                             part<QWidget>("starterCheckBox"), part<QWidget>("setupProgressBar"),
                             part<QWidget>("setupDetailsView")}) {
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
}

void PythonSetupDialogTest::refusesAPlainAddressAndKeepsTheSettings() {
    // Set before the dialog opens, which has to preselect the matching entry, and compared again
    // at the end to show that a refused address does not replace it.
    fx_.cfg().PythonSetup.PackageIndex = "https://mirrors.aliyun.com/pypi/simple/";
    QVERIFY(open(QString()) != nullptr);
    auto* index = part<QComboBox>("packageIndexSelect");
    QCOMPARE(index->currentText(), QStringLiteral("Alibaba Cloud"));
    index->setCurrentIndex(index->count() - 1);
    part<QLineEdit>("packageIndexEntry")->setText(QStringLiteral("http://pypi.example.org/simple"));
    QTest::mouseClick(part<QPushButton>("setupStartButton"), Qt::LeftButton);
    // Checked without a wait: the http address is refused within the click, and the start button
    // stays enabled for another try.
    QCOMPARE(part<QLabel>("setupStatusLabel")->text(),
             QString::fromStdString(i18n::T("setup.badIndex")));
    QVERIFY(part<QPushButton>("setupStartButton")->isEnabled());
    QCOMPARE(fx_.cfg().PythonSetup.PackageIndex,
             std::string("https://mirrors.aliyun.com/pypi/simple/"));
}

void PythonSetupDialogTest::setsUpAVenvAndHandsOverItsInterpreter() {
#ifdef _WIN32
    QSKIP("a venv on Debian's Python");
#else
    // The callback writes here by reference, so this variable has to outlive the wait below.
    QString ready;
    QVERIFY(open(QStringLiteral("/usr/bin/python3"),
                 [&](const QString& interpreter) { ready = interpreter; }) != nullptr);
    part<QCheckBox>("starterCheckBox")->setChecked(false);
    auto* index = part<QComboBox>("packageIndexSelect");
    index->setCurrentIndex(index->count() - 1);
    // Never asked: Debian's Jupyter already satisfies every package.
    part<QLineEdit>("packageIndexEntry")->setText(QStringLiteral("https://127.0.0.1:9/simple"));
    QTest::mouseClick(part<QPushButton>("setupStartButton"), Qt::LeftButton);
    QVERIFY(!part<QPushButton>("setupStartButton")->isEnabled());
    // The wait runs the event loop, which lets the set-up proceed, for up to two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty(), 120000);
    QCOMPARE(ready, services::pythonInterpreterIn(services::ownPythonEnvironmentHome()));
    QCOMPARE(part<QProgressBar>("setupProgressBar")->value(),
             part<QProgressBar>("setupProgressBar")->maximum());
    QVERIFY(!part<QPlainTextEdit>("setupDetailsView")->toPlainText().isEmpty());
    QVERIFY(part<QPushButton>("setupStartButton")->isHidden());
    // Unlike the refused address, the choices of a set-up that ran are kept in the settings.
    QCOMPARE(fx_.cfg().PythonSetup.PackageIndex, std::string("https://127.0.0.1:9/simple"));
    QVERIFY(!fx_.cfg().PythonSetup.DataScienceStarter);
#endif
}

QTEST_MAIN(PythonSetupDialogTest)
#include "python_setup_dialog_test.moc"
