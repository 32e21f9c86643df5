// Keeping a notebook too large to write in one go: what the index says once
// it is written, a change of the project made while it is written, and a job
// let go of half-way.

#include "event_loop.h"
#include "history_store.h"
#include "keep_job.h"
#include "notebook/notebook_json.h"

#include <memory>
#include <string>

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace velnarod::services {
namespace {

using namespace std::chrono_literals;

class KeepJobTest : public testing::Test {
protected:
    // Three cells of 1 MiB each make a notebook too large for one step; its JSON is kept as the
    // bytes the stored file is compared with. The size check guards that premise: a small notebook
    // could be written before a test steps in.
    void SetUp() override {
        auto generator = notebook::NewGenerator();
        for (int n = 0; n < 3; ++n) {
            generator->AddCodeCell(std::string(1024 * 1024, static_cast<char>('a' + n)));
        }
        notebook_ = std::move(generator);
        bytes_ = notebook::marshalNotebook(notebook_->GetNotebook()).value();
        ASSERT_GT(bytes_.size(), 2u * 1024u * 1024u);
    }

    std::unique_ptr<KeepJob> job() const {
        history::Version version;
        version.task = "a large one";
        version.cells = 3;
        return std::make_unique<KeepJob>(store_,
                                         KeepRequest{notebook_, "Big", {}, std::move(version)});
    }

    // Runs the event loop until the job has written part of the file, and
    // stops there.
    static bool writingStarted(KeepJob& kept) {
        // The first progress, the end of the job or 60 s stops the loop, whichever comes first.
        // Progress of 0 leaves partWay false, and a job already done gives false too, since there
        // is then nothing left to interrupt.
        QEventLoop loop;
        bool partWay = false;
        QObject::connect(&kept, &Job::progressed, &loop, [&](int done) {
            partWay = done > 0;
            loop.quit();
        });
        QObject::connect(&kept, &Job::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60s, &loop, &QEventLoop::quit);
        loop.exec();
        return partWay && !kept.isDone();
    }

    // The one version, whole, and nothing half-written beside it.
    void expectWholeVersion() const;

    // Declared before store_, whose initialiser takes its path, and so destroyed after it.
    QTemporaryDir root_;
    HistoryStore store_{root_.path()};
    std::shared_ptr<const notebook::Generator> notebook_;
    std::string bytes_;
};

TEST_F(KeepJobTest, TheFileIsWholeAndARenameMadeMeanwhileStays) {
    // A small version first makes the project that is renamed below; the job's version of the same
    // name joins it as the second.
    const auto first = store_.add("Big", "{}", history::Version{});
    ASSERT_TRUE(first) << first.error().text();
    auto keep = job();
    keep->start();
    ASSERT_TRUE(writingStarted(*keep)) << "written in one go";
    // The job was made with the name Big. Its index must take up the name stored by now, or the
    // end of the write would undo the rename.
    ASSERT_TRUE(store_.rename(first->folder, "Renamed"));
    ASSERT_TRUE(test::runUntilDone(*keep, 60s));
    ASSERT_FALSE(keep->failure()) << keep->failure()->text();

    EXPECT_EQ(keep->value().folder, first->folder);
    EXPECT_EQ(store_.notebook(first->folder, keep->value().version.file).value_or(""), bytes_);
    const auto kept = store_.project(first->folder);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->index.project, "Renamed");
    ASSERT_EQ(kept->index.versions.size(), 2u);
    EXPECT_EQ(kept->index.versions[1].task, "a large one");
    EXPECT_FALSE(kept->index.versions[1].damaged);
}

TEST_F(KeepJobTest, AJobLetGoOfHalfWayStillWritesTheWholeVersion) {
    auto keep = job();
    keep->start();
    ASSERT_TRUE(writingStarted(*keep));
    // Destroys the job in mid-write. No event loop runs before the check, so the rest of the file
    // cannot wait for a later turn.
    keep.reset();
    expectWholeVersion();
}

TEST_F(KeepJobTest, AJobCancelledHalfWayStillWritesTheWholeVersion) {
    auto keep = job();
    keep->start();
    ASSERT_TRUE(writingStarted(*keep));
    // Cancelling marks the job as cancelled but does not drop the version.
    keep->cancel();
    EXPECT_TRUE(keep->wasCancelled());
    keep.reset();
    expectWholeVersion();
}

void KeepJobTest::expectWholeVersion() const {
    const auto projects = store_.projects();
    ASSERT_EQ(projects.size(), 1u);
    ASSERT_EQ(projects[0].index.versions.size(), 1u);
    const history::Version& version = projects[0].index.versions[0];
    EXPECT_EQ(version.task, "a large one");
    // A failed read becomes an empty text, which cannot equal over 2 MiB of JSON.
    EXPECT_EQ(store_.notebook(projects[0].folder, version.file).value_or(""), bytes_);
    EXPECT_EQ(QDir(root_.path() + u'/' + projects[0].folder).entryList(QDir::Files).size(), 3)
        << "the notebook, the index and the prompts, nothing left half-written";
}

}  // namespace
}  // namespace velnarod::services
