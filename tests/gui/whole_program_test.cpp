// The whole program in one window against the loopback chat server: the API
// key goes nowhere but the Authorization header, and long use leaves no
// thread, open file or memory behind (run under AddressSanitizer's leak
// check by the asan preset).

#include "app.h"
#include "gui_test_support.h"
#include "i18n/i18n.h"
#include "platform/environment.h"
#include "support/fake_openai_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace velnarod;
using namespace velnarod::test;

namespace {

constexpr const char* kReply = "Here it is.\n```markdown\n# Plan\n```\n"
                               "```python\nimport os\nkey = os.environ['OPENAI_API_KEY']\n```\n";

// Standard error goes to a file while the object lives: the program's log.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const std::string& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedStandardError() { release(); }
    std::string release() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        return readWholeFile(file_);
    }

private:
    std::string file_;
    int saved_ = -1;
};

// Qt's thread pools (the painter's, the global one) keep up to one idle
// thread per core for half a minute, each with the event descriptor of its
// dispatcher: bounded, and no leak, however many cores the machine has. What
// a generation could leak is counted: its own threads, sockets, pipes, files.
int openFiles() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        count += std::filesystem::read_symlink(entry.path(), unreadable) != "anon_inode:[eventfd]";
    }
    return count;
}
int threads() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name != "Thread (pooled)";
    }
    return count;
}

// Files under a folder whose name or content holds the text.
QStringList filesHolding(const std::string& folder, const std::string& text) {
    QStringList found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (path.find(text) != std::string::npos ||
            (entry.is_regular_file() && readWholeFile(path).find(text) != std::string::npos)) {
            found << QString::fromStdString(path);
        }
    }
    return found;
}

// The request head without its Authorization line.
std::string withoutAuthorization(std::string head) {
    const auto at = head.find("Authorization:");
    if (at != std::string::npos) {
        head.erase(at, head.find('\n', at) - at);
    }
    return head;
}

}  // namespace

class WholeProgramTest : public test::ServedWindowSuite {
    Q_OBJECT

public:
    WholeProgramTest() : ServedWindowSuite(kReply) {}

private slots:
    void apiKeyGoesOnlyIntoTheAuthorizationHeader();
    void fiftyGenerationsLeaveNothingBehind();

private:
    QPushButton* button(const char* name) { return find<QPushButton>(fx_.app(), name); }
    void generate();
    void exportTo(const std::string& path);
};

// One generation from click to the confirmation, which is then closed.
void WholeProgramTest::generate() {
    find<QPlainTextEdit>(fx_.app(), "taskDescriptionEntry")->setPlainText(QStringLiteral("task"));
    QTest::mouseClick(button("generateButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(button("generateButton")->isEnabled(), 30000);
    QMessageBox* done = waitForDialog(fx_.app());
    QVERIFY(done != nullptr);
    QCOMPARE(done->text().toStdString(), i18n::T("success.generated"));
    closeDialogs(fx_.app());
    // The version is written off the interface thread, its file open meanwhile.
    QTRY_VERIFY(!fx_.app().isKeeping());
}

void WholeProgramTest::exportTo(const std::string& path) {
    QTest::mouseClick(button("exportButton"), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = fx_.app().window->findChild<QFileDialog*>("exportDialog")) != nullptr &&
                dialog->isVisible());
    dialog->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();
    QVERIFY(waitForDialog(fx_.app()) != nullptr);
    closeDialogs(fx_.app());
}

void WholeProgramTest::apiKeyGoesOnlyIntoTheAuthorizationHeader() {
    std::random_device random;
    const std::string key = "sk-secret-" + std::to_string(random()) + std::to_string(random());
    const std::string temporary = fx_.dir().file("tmp");
    const std::string record = fx_.dir().file("record");
    std::filesystem::create_directories(temporary);
    std::filesystem::create_directories(record);
    installFakeJupyter(fx_.dir().file("bin/jupyter"));
    test::ScopedEnv tmpdir("TMPDIR", temporary);
    test::ScopedEnv path("PATH",
                         fx_.dir().file("bin") + ":" + platform::getEnv("PATH").value_or(""));
    test::ScopedEnv python("VELNAROD_PYTHON_DIR", fx_.dir().file("no-python-here"));
    test::ScopedEnv recordVar("JUPYTER_RECORD", record);
    configureOpenAi(fx_.cfg(), server_->apiBase(), "gpt-test", key);

    CapturedStandardError log(fx_.dir().file("log.txt"));
    QVERIFY(fx_.open());
    fx_.app().pythons.setFound({});  // the machine's own Python would serve the preview
    generate();
    const std::string exported = fx_.dir().file("export/project.ipynb");
    std::filesystem::create_directories(fx_.dir().file("export"));
    exportTo(exported);
    QTest::mouseClick(button("previewButton"), Qt::LeftButton);
    QTRY_VERIFY(std::filesystem::exists(record + "/args"));
    const std::string args = readWholeFile(record + "/args");
    // The notebook is the last argument, on the last line.
    const std::size_t lastLine = args.rfind('\n', args.size() - 2) + 1;
    const std::string previewed = args.substr(lastLine, args.size() - 1 - lastLine);
    const std::string logText = log.release();

    // The key did go out, in its header.
    const std::string head = *server_->lastHead();
    QVERIFY(head.find("Authorization: Bearer " + key) != std::string::npos);
    QVERIFY(withoutAuthorization(head).find(key) == std::string::npos);
    QVERIFY(server_->lastBody()->find(key) == std::string::npos);
    // And nowhere else: the log, both notebooks, the temporary folder.
    QVERIFY2(logText.find(key) == std::string::npos, logText.c_str());
    QVERIFY(readWholeFile(exported).find("OPENAI_API_KEY") != std::string::npos);
    QVERIFY(readWholeFile(exported).find(key) == std::string::npos);
    QVERIFY(previewed.starts_with(temporary));
    QVERIFY(readWholeFile(previewed).find(key) == std::string::npos);
    QCOMPARE(filesHolding(temporary, key), QStringList());
}

void WholeProgramTest::fiftyGenerationsLeaveNothingBehind() {
    configureOpenAi(fx_.cfg(), server_->apiBase());
    QVERIFY(fx_.open());
    generate();  // the first one sets up what lives for the whole run
    const int filesBefore = openFiles();
    const int threadsBefore = threads();

    for (int i = 0; i < 50; ++i) {
        generate();
        if (QTest::currentTestFailed()) {
            QFAIL(qPrintable(QStringLiteral("generation %1 failed").arg(i + 1)));
        }
    }
    // A finished worker's thread may take a moment to be joined.
    QTRY_COMPARE(threads(), threadsBefore);
    QCOMPARE(openFiles(), filesBefore);
    QCOMPARE(*server_->requestCount() >= 51, true);
}

QTEST_MAIN(WholeProgramTest)
#include "whole_program_test.moc"
