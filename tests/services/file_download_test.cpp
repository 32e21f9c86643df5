// Downloading a file known by its SHA-256: progress as the bytes come, the
// checked file kept, and nothing left behind by a wrong file, a refused
// redirect, a missing file or a cancel.

#include "event_loop.h"
#include "file_download.h"
#include "loopback_file_server.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace velnarod::services {
namespace {

using namespace std::chrono_literals;

// Each test runs a real FileDownload against a loopback server that serves one 256 KiB body in
// paced pieces. SetUp makes the body and its true hash, and spec() combines a server path and an
// expected hash with a destination in the test's own temporary folder. The outcome is then checked
// on disk: the right file at its final path, or nothing there and nothing under the ".part" name
// beside it.
class FileDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        // The bytes repeat every 251, a prime, so no two 32 KiB pieces start alike: 32768 % 251 is
        // 138. A lost or swapped piece therefore changes the content and its hash.
        for (int i = 0; i < 256 * 1024; ++i) {
            content.append(static_cast<char>(i * 7 % 251));
        }
        sha256 = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        server.serve("/python.exe", content);
        server.pace(32 * 1024, 20ms);
    }

    DownloadSpec spec(const std::string& path, QByteArray hash) const {
        return {.url = QString::fromStdString(server.address() + path),
                .sha256 = std::move(hash),
                .destination = QString::fromStdString(destination)};
    }

    bool nothingLeft() const {
        return !std::filesystem::exists(destination) &&
               !std::filesystem::exists(destination + ".part");
    }

    test::LoopbackFileServer server;
    test::TempDir tmp;
    // Built from tmp, so it must stay declared after it.
    std::string destination = tmp.file("installer.exe");
    QByteArray content;
    QByteArray sha256;
};

TEST_F(FileDownloadTest, KeepsTheRightFileAndReportsProgressOnTheWay) {
    // toHex() gives lower case, so the upper-case hash here shows that the comparison ignores
    // case.
    FileDownload download(spec("/python.exe", sha256.toUpper()));
    std::vector<std::pair<int, int>> steps;
    QObject::connect(&download, &Job::progressed,
                     [&](int done, int total, const QString&) { steps.emplace_back(done, total); });
    const auto got = test::runToOutcome(download, 30s);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(got->toStdString(), destination);
    EXPECT_EQ(test::readWholeFile(destination), content.toStdString());
    EXPECT_FALSE(std::filesystem::exists(destination + ".part"));
    // Paced out in eight pieces: the file grew in view, against its size.
    ASSERT_GE(steps.size(), 3u);
    EXPECT_LT(steps.front().first, steps.back().first);
    // Steps count KiB, not bytes: 256 * 1024 bytes end as 256 of 256.
    EXPECT_EQ(steps.back(), std::make_pair(256, 256));
}

TEST_F(FileDownloadTest, LeavesNothingWhenTheFileIsNotTheOneExpected) {
    server.redirect("/plain", server.address() + "/python.exe");
    // Each case has one cause of failure. The wrong hash is still 64 hex digits, so only the
    // comparison can reject it, while the other two carry the true hash.
    const struct {
        const char* name;
        std::string path;
        QByteArray hash;
        ErrorKind kind;
        std::string says;
    } cases[] = {
        {"wrong hash", "/python.exe", QByteArray(64, 'a'), ErrorKind::Other, "SHA-256"},
        {"redirect off TLS", "/plain", sha256, ErrorKind::Redirected, "/python.exe"},
        {"missing file", "/absent.exe", sha256, ErrorKind::HttpStatus, "status 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileDownload download(spec(c.path, c.hash));
        const auto got = test::runToOutcome(download, 30s);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().root().kind(), c.kind) << got.error().text();
        EXPECT_NE(got.error().text().find(c.says), std::string::npos) << got.error().text();
        EXPECT_TRUE(nothingLeft());
    }
}

TEST_F(FileDownloadTest, CancelInTheMiddleLeavesNothing) {
    FileDownload download(spec("/python.exe", sha256));
    // Cancels from inside the download's own signal, and only once some bytes have come, so that
    // there is a partial file to clear away.
    QObject::connect(&download, &Job::progressed, [&](int done, int, const QString&) {
        if (done > 0) {
            download.cancel();
        }
    });
    download.start();
    // Only the end is awaited, as a cancelled job has no outcome to check; this helper needs
    // start() called first.
    ASSERT_TRUE(test::runUntilDone(download, 30s));
    EXPECT_TRUE(download.wasCancelled());
    EXPECT_TRUE(nothingLeft());
}

}  // namespace
}  // namespace velnarod::services
