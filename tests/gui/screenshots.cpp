// Renders both tabs of the real window, in English and in Chinese, to PNG
// files for the README. Run offscreen by scripts/screenshots:
//   gui_screenshots <output folder> [<suffix>]
// With a suffix (a scaled screen's, "150"), only the workbench, in files
// named "workbench-<language>-<suffix>.png". The window has its default size
// within the screen. The workbench is shown after a generation against the
// scripted local service, so the summary is filled in.

#include "app.h"
#include "config_file.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "support/fake_openai_server.h"
#include "support/temp_dir.h"

#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace velnarod;

namespace {

// Four fenced blocks, markdown and python in turn. main() hands this text to the server once, and
// the generations for both languages are answered with it.
constexpr const char* kReply =
    "```markdown\n## Load the data\nRead the Iris measurements into a DataFrame.\n```\n"
    "```python\nimport pandas as pd\nfrom sklearn.datasets import load_iris\n\n"
    "iris = load_iris(as_frame=True)\ndf = iris.frame\ndf.head()\n```\n"
    "```markdown\n## Plot\nCompare petal length and width per species.\n```\n"
    "```python\nimport matplotlib.pyplot as plt\n"
    "df.plot.scatter(x='petal length (cm)', y='petal width (cm)', c='target')\nplt.show()\n```\n";

// Fills in the form and clicks as a user would. The export button becoming enabled is the sign
// that a notebook is there; false means that this did not happen within 10 seconds.
bool generate(gui::App& app, const QString& project, const QString& task) {
    test::find<QLineEdit>(app, "projectNameEntry")->setText(project);
    test::find<QPlainTextEdit>(app, "taskDescriptionEntry")->setPlainText(task);
    QTest::mouseClick(test::find<QPushButton>(app, "generateButton"), Qt::LeftButton);
    const bool done = QTest::qWaitFor(
        [&] { return test::find<QPushButton>(app, "exportButton")->isEnabled(); }, 10000);
    // Closed after a timeout too, so that no message box is left open over the window.
    test::closeDialogs(app);
    return done;
}

struct Shot {
    QString folder;
    QString suffix;  // empty for the 100 % screenshots
};

// Writes one file per tab and stops at the first that cannot be saved.
bool grabTabs(gui::App& app, const Shot& shot, const QString& language) {
    auto* tabs = test::find<QTabWidget>(app, "mainTabs");
    // In the order of the tabs, since the loop uses one index for both: 0 is the workbench, 1 the
    // settings.
    const char* names[] = {"workbench", "settings"};
    const int count = shot.suffix.isEmpty() ? 2 : 1;
    for (int tab = 0; tab < count; ++tab) {
        tabs->setCurrentIndex(tab);
        // Lets the event loop lay out and paint the newly chosen tab before it is grabbed.
        QTest::qWait(50);
        // For tab 0, "en_US" and the suffix "150" the file becomes "workbench-en_US-150.png";
        // without a suffix it is "workbench-en_US.png".
        QString name = QStringLiteral("%1-%2").arg(QLatin1String(names[tab]), language);
        if (!shot.suffix.isEmpty()) {
            name += QLatin1Char('-') + shot.suffix;
        }
        const QString file = QDir(shot.folder).filePath(name + QStringLiteral(".png"));
        // The image format follows from the ".png" ending.
        if (!app.window->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return true;
}

// The language is set before the App is built, so that its texts are created in it. The folder,
// the configuration and the App are declared in the order they depend on each other, and so are
// destroyed in reverse.
bool shoot(const test::FakeOpenAiServer& server, const Shot& shot, const char* language,
           const QString& project, const QString& task) {
    (void)i18n::SetLanguage(language);
    // A new folder for each language, so neither the user's own configuration nor the previous
    // run's shows in the pictures.
    test::TempDir dir;
    config::Config cfg(std::make_unique<services::ConfigFile>(dir.path()));
    cfg.UI.Language = language;
    test::configureOpenAi(cfg, server.apiBase(), "gpt-4o-mini", "sk-example");
    gui::App app(cfg);
    app.window->setWindowTitle(QString::fromStdString(i18n::T("app.title")));
    app.window->show();
    // The generation starts only once the window is exposed; either failure ends in the same
    // message.
    if (!QTest::qWaitForWindowExposed(app.window.get()) || !generate(app, project, task)) {
        std::fprintf(stderr, "the %s window did not come up\n", language);
        return false;
    }
    return grabTabs(app, shot, QString::fromLatin1(language));
}

}  // namespace

int main(int argc, char** argv) {
    // Built before the arguments are counted, because QApplication removes the options it knows,
    // such as -platform, from argc and argv.
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: gui_screenshots <output folder> [<suffix>]\n");
        return 2;
    }
    const Shot shot{QString::fromLocal8Bit(argv[1]),
                    argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString()};
    // Creates missing parent folders as well. If this fails, the first save reports it.
    QDir().mkpath(shot.folder);
    (void)i18n::Init("en_US");
    // Lives in main() so that it outlasts both windows that send requests to it.
    test::FakeOpenAiServer server;
    if (!server.started() || !server.replyWithContent(kReply)) {
        std::fprintf(stderr, "the local chat-completion service did not start\n");
        return 1;
    }
    // The Chinese pictures are taken only if the English ones succeeded; a failure in either gives
    // exit code 1, while wrong usage gives 2.
    const bool ok =
        shoot(server, shot, "en_US", QStringLiteral("Iris analysis"),
              QStringLiteral("Load the Iris data set with pandas,\nplot petal length against "
                             "width per species")) &&
        shoot(server, shot, "zh_CN", QStringLiteral("鸢尾花分析"),
              QStringLiteral("用 pandas 读取鸢尾花数据集，\n按品种绘制花瓣长度与宽度的散点图"));
    return ok ? 0 : 1;
}
