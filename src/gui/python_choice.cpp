/*
 * Gets a Python the program can use and asks the user when the search resolves none.
 * withUsablePython() waits for the search and hands over its result, or opens the dialog of
 * askForPython(), whose buttons lead to picking an interpreter or to a set-up. Both of these start
 * a new search and then run the callback they were given. For withUsablePython() that callback
 * starts the round again, until a Python is usable or the user cancels.
 */
#include "python_choice.h"

#include "app.h"
#include "dialogs.h"
#include "python_setup_dialog.h"
#include "text.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace velnarod::gui {
namespace {

// whenKnown() is asked after refresh(), so that the callback runs on the new search and not on the
// old result.
void afterNewSearch(App& app, std::function<void()> then) {
    app.pythons.refresh();
    app.pythons.whenKnown(&app, std::move(then));
}

// The dialog's text: what is missing, and on which Python a set-up builds.
QString missingText(const App& app) {
    QString text = qT("dialog.noPython");
    // The loop finds the entry the base came from, to say what is wrong with it. If none matches,
    // the general text stands alone.
    const std::string base = check::setupBase(app.pythons.found());
    for (const check::FoundPython& python : app.pythons.found()) {
        if (python.candidate.interpreter == base) {
            text +=
                QStringLiteral("\n\n") + qTf("dialog.noPythonBase", base, fromQ(problemOf(python)));
        }
    }
    return text;
}

}  // namespace

void withUsablePython(App& app, QObject* context,
                      std::function<void(const check::FoundPython&)> use) {
    // The context may be destroyed while the search runs or a dialog is open. The guard is null
    // then, and use is not called.
    QPointer<QObject> alive(context);
    app.pythons.whenKnown(context, [&app, alive, use] {
        if (alive.isNull() || app.isClosing()) {
            return;
        }
        if (const auto python = app.pythons.resolved()) {
            use(*python);
            return;
        }
        askForPython(app, [&app, alive, use] {
            if (!alive.isNull()) {
                withUsablePython(app, alive.data(), use);
            }
        });
    });
}

void askForPython(App& app, const std::function<void()>& retry) {
    QWidget* parent = app.window.get();
    auto* box = new QMessageBox(QMessageBox::Warning, qT("dialog.title.noPython"), missingText(app),
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("missingPythonDialog"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* setUp = box->addButton(qT("button.setUpPython"), QMessageBox::AcceptRole);
    setUp->setObjectName(QStringLiteral("setUpPythonButton"));
    QPushButton* choose = box->addButton(qT("button.choosePython"), QMessageBox::ActionRole);
    choose->setObjectName(QStringLiteral("choosePythonButton"));
    // Cancel gets no handler: retry is dropped with the box, and the request that needed a Python
    // ends here.
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelPythonButton"));
    box->setDefaultButton(setUp);
    box->setEscapeButton(cancel);
    // Both handlers keep their own copy of retry, since the reference may not outlive this call.
    QObject::connect(setUp, &QPushButton::clicked, &app,
                     [&app, parent, retry] { setUpPython(app, parent, retry); });
    QObject::connect(choose, &QPushButton::clicked, &app,
                     [&app, parent, retry] { choosePython(app, parent, retry); });
    box->open();
}

void choosePython(App& app, QWidget* parent, std::function<void()> then) {
    auto* dialog = new QFileDialog(parent, qT("dialog.title.choosePython"));
    dialog->setObjectName(QStringLiteral("pythonFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
#ifdef Q_OS_WIN
    dialog->setNameFilter(QStringLiteral("python.exe (python*.exe)"));
#endif
    QObject::connect(dialog, &QFileDialog::fileSelected, &app,
                     [&app, parent, then = std::move(then)](const QString& path) {
                         if (path.isEmpty()) {
                             return;
                         }
                         const Status saved =
                             app.cfg.SetPythonPath(fromQ(QDir::toNativeSeparators(path)));
                         // The new search runs after a failed save as well, once the error has
                         // been shown.
                         if (!saved) {
                             showError(parent, qT("error.saveConfig") + QStringLiteral(": ") +
                                                   toQ(saved.error().text()));
                         }
                         afterNewSearch(app, then);
                     });
    dialog->open();
}

void setUpPython(App& app, QWidget* parent, std::function<void()> then) {
    const QString base = toQ(check::setupBase(app.pythons.found()));
    openPythonSetup(app, parent, base,
                    [&app, then = std::move(then)](const QString&) { afterNewSearch(app, then); });
}

// Names the first problem that applies: no answer from the interpreter, then a version that is too
// old, then missing modules. The result is empty when there is none.
QString problemOf(const check::FoundPython& python) {
    if (!python.probe) {
        return qTf("python.problem.noAnswer", python.probe.error().text());
    }
    if (python.probe->tooOld()) {
        return qTf("python.problem.tooOld", python.probe->version);
    }
    std::string missing;
    for (const std::string& name : python.probe->missingModules()) {
        // Joins the names with single spaces and none in front: "a" and "b" give "a b".
        missing += (missing.empty() ? "" : " ") + name;
    }
    return missing.empty() ? QString() : qTf("python.problem.missing", missing);
}

}  // namespace velnarod::gui
