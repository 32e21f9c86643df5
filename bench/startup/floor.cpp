// The floor of the start-up benchmark: the least a Qt program that shows the
// interface language can do. A main window of the program's default size with
// one label, "Ready" or its Chinese text, so that finding and loading a font
// for Chinese costs the floor as much as it costs the program.
//   startup_floor en_US|zh_CN

#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    const bool chinese = argc > 1 && std::strcmp(argv[1], "zh_CN") == 0;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(chinese ? QStringLiteral("就绪") : QStringLiteral("Ready")));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
