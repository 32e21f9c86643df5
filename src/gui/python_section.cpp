/*
 * Shows what app_.pythons knows and turns the user's picks into settings. The finder's signals
 * changed and searching both lead to showFound(), which rebuilds the labels and the list from
 * scratch, so no state from an earlier search is merged in. A pick takes the other way round:
 * onPicked() stores the interpreter and asks for a new search, whose signals bring the result back
 * to showFound(). The two share interpreters_, which maps a row of the list to its path, and
 * filling_, which tells a refill from a pick.
 */
#include "python_section.h"

#include "app.h"
#include "dialogs.h"
#include "panel_layout.h"
#include "python_choice.h"
#include "select_box.h"
#include "text.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velnarod::gui {
namespace {

// Needs a Python with a probe, since it is read without a test; showFound() checks this for the
// first one found. A module counts as present only when the probe lists it with true: with {a:
// true, b: false} and c not listed, a is present while b and c are both absent.
QString modulesText(const check::FoundPython& python) {
    QStringList states;
    for (const std::string_view name : check::kJupyterModules) {
        const auto it = python.probe->modules.find(name);
        const bool present = it != python.probe->modules.end() && it->second;
        states << qTf("python.moduleState", std::string(name),
                      i18n::T(present ? "python.present" : "python.absent"));
    }
    return states.join(QStringLiteral(", "));
}

// A problem takes the place of the version, so a usable Python shows its version and an unusable
// one the reason. Without a probe and without a problem that part stays empty.
QString optionText(const check::FoundPython& python) {
    const QString problem = problemOf(python);
    const std::string facts = python.probe ? "Python " + python.probe->version : std::string();
    return qTf("python.option", python.candidate.interpreter,
               problem.isEmpty() ? facts : fromQ(problem));
}

}  // namespace

PythonSection::PythonSection(App& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("pythonSection"));
    createWidgets();
    layOut();
    connect(&app_.pythons, &services::PythonFinder::changed, this, &PythonSection::showFound);
    connect(&app_.pythons, &services::PythonFinder::searching, this, &PythonSection::showFound);
    // The signals are connected before this first fill and before refresh(), so nothing a search
    // reports is missed. A search starts only when none has finished or is under way; opening the
    // section again reuses what is known.
    showFound();
    if (!app_.pythons.isKnown() && !app_.pythons.isSearching()) {
        app_.pythons.refresh();
    }
}

void PythonSection::createWidgets() {
    inUseLabel_ = new QLabel(this);
    inUseLabel_->setObjectName(QStringLiteral("pythonInUseLabel"));
    inUseLabel_->setTextFormat(Qt::PlainText);
    inUseLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path must not widen the whole page; the full text is the tooltip.
    inUseLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    modulesLabel_ = new QLabel(this);
    modulesLabel_->setObjectName(QStringLiteral("pythonModulesLabel"));
    modulesLabel_->setTextFormat(Qt::PlainText);
    modulesLabel_->setWordWrap(true);
    modulesLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    foundSelect_ = new SelectBox(this);
    foundSelect_->setObjectName(QStringLiteral("foundPythonSelect"));
    foundSelect_->setAccessibleName(qT("form.otherPythons"));
    // The width hint comes from 12 characters instead of the longest option, because an option
    // holds a whole interpreter path and would stretch the form.
    foundSelect_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    foundSelect_->setMinimumContentsLength(12);
    foundSelect_->setOnChanged([this](const QString& option) { onPicked(option); });
    browseButton_ = makeButton("button.browsePython", "browsePythonButton");
    setUpButton_ = makeButton("button.setUpPythonJupyter", "setUpPythonJupyterButton");
    // Nothing is passed to run afterwards, here and for the set-up below: both end in a new
    // search, and its signal already refreshes this section.
    connect(browseButton_, &QPushButton::clicked, this,
            [this] { choosePython(app_, window(), [] {}); });
    connect(setUpButton_, &QPushButton::clicked, this,
            [this] { setUpPython(app_, window(), [] {}); });
}

void PythonSection::layOut() {
    inUseLabel_->setAccessibleName(qT("form.pythonInUse"));
    modulesLabel_->setAccessibleName(qT("form.pythonModules"));
    auto* pick = new QHBoxLayout;
    pick->addWidget(foundSelect_, 1);
    pick->addWidget(browseButton_);
    auto* form = new QFormLayout;
    form->addRow(labelFor("form.pythonInUse", inUseLabel_), inUseLabel_);
    form->addRow(labelFor("form.pythonModules", modulesLabel_), modulesLabel_);
    form->addRow(labelFor("form.otherPythons", foundSelect_), pick);
    auto* actions = new QHBoxLayout;
    actions->addWidget(setUpButton_);
    actions->addStretch(1);
    form->addRow(QString(), actions);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeCard(qT("section.python"), form));
    // The tab order is set last because Qt wants both widgets in the same window, and the two
    // buttons get their parent only through the layouts.
    setTabOrder(foundSelect_, browseButton_);
    setTabOrder(browseButton_, setUpButton_);
}

// Tells apart three states: nothing known yet, a Python in use, and a finished search without a
// usable one. The list below is filled in all three.
void PythonSection::showFound() {
    const auto resolved = app_.pythons.resolved();
    if (!app_.pythons.isKnown()) {
        inUseLabel_->setText(qT("python.searching"));
        modulesLabel_->clear();
    } else if (resolved) {
        inUseLabel_->setToolTip(toQ(resolved->candidate.interpreter));
        inUseLabel_->setText(qTf("python.inUse", resolved->candidate.interpreter,
                                 resolved->probe->version,
                                 i18n::T(check::originKey(resolved->candidate.origin))));
        modulesLabel_->setText(modulesText(*resolved));
    } else {
        inUseLabel_->setText(qT("python.none"));
        const auto& found = app_.pythons.found();
        // With no usable Python, the modules of the first one found show what is missing. The test
        // for an empty list must come before front().
        modulesLabel_->setText(!found.empty() && found.front().probe ? modulesText(found.front())
                                                                     : QString());
    }
    QStringList options;
    // Filled in step with the options, one path for each, so that a row number is valid in both
    // lists.
    interpreters_.clear();
    for (const check::FoundPython& python : app_.pythons.found()) {
        options << optionText(python);
        interpreters_ << toQ(python.candidate.interpreter);
    }
    // Changing the options or the selection can reach onPicked(); without this flag a mere refill
    // could be saved as the user's choice and start another search.
    filling_ = true;
    foundSelect_->setOptions(options);
    if (resolved) {
        // Relies on the resolved Python being one of found(), as its position there is used as an
        // index.
        foundSelect_->setSelected(
            options.at(interpreters_.indexOf(toQ(resolved->candidate.interpreter))));
    }
    filling_ = false;
}

// Finds the row by its text and takes the path from interpreters_, as the option also carries the
// version or problem. Text that matches no row gives -1 and is ignored.
void PythonSection::onPicked(const QString& option) {
    const int index = foundSelect_->findText(option, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (filling_ || index < 0 || index >= interpreters_.size()) {
        return;
    }
    const Status saved = app_.cfg.SetPythonPath(fromQ(interpreters_.at(index)));
    if (!saved) {
        showError(window(),
                  qT("error.saveConfig") + QStringLiteral(": ") + toQ(saved.error().text()));
    }
    // Runs after a failed save too, once the error has been shown.
    app_.pythons.refresh();
}

}  // namespace velnarod::gui
