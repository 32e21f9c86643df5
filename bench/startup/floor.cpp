// The floor of the start-up benchmark: the least a Qt program that shows the
// interface language can do. A main window of the program's default size with
// what every window of its kind draws: one label, "Ready" or its Chinese
// text, and a level-3 Markdown heading in the same language, so that finding
// and loading a font for Chinese, its bold face included, costs the floor as
// much as it costs the program. A Chinese font costs by the glyph drawn (each
// one read brings tens of KiB of the font file in), so the floor also draws,
// in one more label, the other texts of the program's first window: the run
// script takes them from the program's catalogue and passes them as a file.
//   startup_floor en_US|zh_CN [TEXTS-FILE]

#include <cstring>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    const bool chinese = argc > 1 && std::strcmp(argv[1], "zh_CN") == 0;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QMainWindow window;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* heading = new QLabel(chinese ? QStringLiteral("### 任务描述")
                                       : QStringLiteral("### Task Description"));
    heading->setTextFormat(Qt::MarkdownText);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(chinese ? QStringLiteral("就绪") : QStringLiteral("Ready")));
    if (argc > 2) {
        QFile texts(QString::fromLocal8Bit(argv[2]));
        if (!texts.open(QIODevice::ReadOnly)) {
            return 2;
        }
        auto* rest = new QLabel(QString::fromUtf8(texts.readAll()));
        rest->setWordWrap(true);
        layout->addWidget(rest);
    }
    window.setCentralWidget(content);
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
