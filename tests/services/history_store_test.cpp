// The kept notebooks on disk: versions and their index, what survives damage,
// and what removing takes away.

#include "history_store.h"

#include <functional>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velnarod::services {
namespace {

using history::CheckState;
using history::Version;

// Each test has a HistoryStore on a temporary root and looks at it from two sides. add() keeps
// notebooks through the store, while write() and direct file calls put damage, leftovers and older
// formats on disk behind its back. Results are read back with projects(), project() and
// notebook(), and compared with the files themselves where it matters what was removed. The data
// folder in the environment is replaced for the length of each test.
class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Removing goes to the trash; keep it in the test's own folder.
        oldData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", oldData_); }

    // The path is joined as it stands, so ".." leads out of the root; the last test relies on
    // that.
    QString path(const QString& relative) const { return root_.path() + u'/' + relative; }
    // Creates missing parent folders and replaces what a file held before.
    void write(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Keeps a version with fixed details, so that tests vary only what they are about. A failure
    // is recorded and an empty KeptVersion comes back, and the test goes on.
    KeptVersion add(std::string_view project, std::string_view notebook, const char* created,
                    const char* task = "the task") const {
        Version version;
        version.task = task;
        version.provider = "openai";
        version.model = "gpt-test";
        version.created = created;
        version.cells = 3;
        auto kept = store_.add(project, notebook, version);
        EXPECT_TRUE(kept.has_value()) << (kept ? "" : kept.error().text());
        return kept.value_or(KeptVersion{});
    }

    QTemporaryDir home_;
    QTemporaryDir root_;
    // Takes its path from root_, so it must stay declared after it.
    HistoryStore store_{root_.path()};
    QByteArray oldData_;
};

TEST_F(HistoryStoreTest, VersionsOfAProjectShareItsFolderAndKeepTheirBytesAndOrigin) {
    const KeptVersion first = add("Iris study", "{\"n\":1}", "2026-01-01T10:00:00Z");
    const KeptVersion second = add("Iris study", "{\"n\":2}", "2026-01-02T10:00:00Z");
    const KeptVersion other = add("Titanic", "{\"n\":3}", "2026-01-01T12:00:00Z", "survival");

    EXPECT_EQ(first.folder, second.folder);
    EXPECT_NE(first.folder, other.folder);
    EXPECT_EQ(first.version.file, "v0001.ipynb");
    EXPECT_EQ(second.version.file, "v0002.ipynb");
    EXPECT_EQ(store_.notebook(second.folder, "v0002.ipynb").value_or(""), "{\"n\":2}");
#ifndef _WIN32
    // In Qt's permission bits the last two hex digits are group and others, so a kept notebook is
    // open to its owner alone.
    EXPECT_EQ(QFileInfo(path(first.folder + "/v0001.ipynb")).permissions() & 0x0077, 0);
#endif

    // A new store on the same folder (the program started again) sees the same.
    const auto projects = HistoryStore(root_.path()).projects();
    ASSERT_EQ(projects.size(), 2u);
    // The order follows the created times, not the order of the calls: Titanic was kept last here,
    // but its version is a day older than the second one of Iris study.
    EXPECT_EQ(projects[0].index.project, "Iris study");  // changed last
    EXPECT_EQ(projects[1].index.project, "Titanic");
    ASSERT_EQ(projects[0].index.versions.size(), 2u);
    // Versions are listed oldest first, so index 1 is the second one kept.
    const Version& kept = projects[0].index.versions[1];
    EXPECT_EQ(kept.model, "gpt-test");
    EXPECT_EQ(kept.created, "2026-01-02T10:00:00Z");
    EXPECT_EQ(kept.cells, 3);
    EXPECT_FALSE(kept.damaged);
}

TEST_F(HistoryStoreTest, DamagedIndexesAndUnindexedNotebooksAreShownAndNothingIsLost) {
    const KeptVersion good = add("Good", "{}", "2026-01-01T10:00:00Z");
    write("broken/index.json", "{ not json");
    write("broken/v0001.ipynb", "{}");
    // Not JSON, so this version must be listed as damaged, while the "{}" beside it is not.
    write("broken/v0003.ipynb", "garbage");
    // A notebook written just before a crash, before its index entry.
    write(good.folder + "/v0002.ipynb", "{\"late\":true}");
    // A folder with neither an index nor a notebook must not be counted as a project.
    write("empty-folder/readme.txt", "not a project");

    const auto projects = store_.projects();
    ASSERT_EQ(projects.size(), 2u);
    const auto broken = std::find_if(projects.begin(), projects.end(),
                                     [](const KeptProject& p) { return p.folder == "broken"; });
    ASSERT_NE(broken, projects.end());
    EXPECT_TRUE(broken->indexDamaged);
    // The name was in the unreadable index, so the folder's name takes its place.
    EXPECT_EQ(broken->index.project, "broken");
    // The versions are gathered from the notebook files themselves, including the gap at v0002.
    ASSERT_EQ(broken->index.versions.size(), 2u);
    EXPECT_TRUE(broken->index.versions[1].damaged);
    EXPECT_EQ(broken->index.versions[1].file, "v0003.ipynb");
    // Damage is only a mark on the version; its bytes are still handed out as they are.
    EXPECT_EQ(store_.notebook("broken", "v0003.ipynb").value_or(""), "garbage");

    // The next version of the good project does not overwrite the unindexed one.
    const KeptVersion next = add("Good", "{\"n\":3}", "2026-01-03T10:00:00Z");
    // The number comes from the files in the folder and not from the index alone, which knows only
    // v0001 at this point.
    EXPECT_EQ(next.version.file, "v0003.ipynb");
    EXPECT_EQ(store_.notebook(good.folder, "v0002.ipynb").value_or(""), "{\"late\":true}");
    // One kept under the damaged project's name starts a folder of its own.
    const KeptVersion apart = add("broken", "{\"n\":4}", "2026-01-04T10:00:00Z");
    // A folder with a damaged index is not written into, so the name gets a suffix and the old
    // files stay as they were.
    EXPECT_EQ(apart.folder, "broken-2");
    EXPECT_EQ(store_.notebook("broken", "v0001.ipynb").value_or(""), "{}");
}

TEST_F(HistoryStoreTest, RenameCheckAndRemoveTouchOnlyWhatTheyName) {
    const KeptVersion a1 = add("A", "{\"a\":1}", "2026-01-01T10:00:00Z");
    const KeptVersion a2 = add("A", "{\"a\":2}", "2026-01-02T10:00:00Z");
    const KeptVersion b = add("B", "{\"b\":1}", "2026-01-01T11:00:00Z");

    // Only the name in the index changes. The folder stays, so a1.folder still finds the project
    // in the calls below.
    ASSERT_TRUE(store_.rename(a1.folder, "A, renamed"));
    // Set before the other version is removed, to show that the removal keeps the remaining
    // entry's check.
    ASSERT_TRUE(store_.setCheck(a1.folder, "v0002.ipynb", CheckState::Passed));
    ASSERT_TRUE(store_.removeVersion(a1.folder, "v0001.ipynb"));
    EXPECT_FALSE(QFileInfo::exists(path(a1.folder + "/v0001.ipynb")));
    EXPECT_TRUE(QFileInfo::exists(path(a2.folder + "/v0002.ipynb")));

    auto projects = store_.projects();
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0].index.project, "A, renamed");
    ASSERT_EQ(projects[0].index.versions.size(), 1u);
    EXPECT_EQ(projects[0].index.versions[0].check, CheckState::Passed);

    // Removes the whole folder, and the listing that follows must still have the other project.
    ASSERT_TRUE(store_.removeProject(b.folder));
    EXPECT_FALSE(QFileInfo::exists(path(b.folder)));
    projects = store_.projects();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].folder, a1.folder);
}

// A keep goes where a reading of every index would put it, also when the
// history was changed since the keeping store last looked: through another
// store on the same root, or by hand.
TEST_F(HistoryStoreTest, AKeepAfterAChangeMadeElsewhereGoesWhereTheIndexesSay) {
    using Change = std::function<void(const HistoryStore& other, const QString& root)>;
    // Each case makes one change behind the store's back and names the folder and file where the
    // next keep of project A must go. A folder that still exists is not taken over by a project
    // that no longer has its name, hence A-2; a folder that is gone can be used again.
    const struct {
        const char* change;
        Change make;
        const char* folder;
        const char* file;
    } cases[] = {
        {"renamed through another store",
         [](const HistoryStore& other, const QString&) { ASSERT_TRUE(other.rename("A", "Z")); },
         "A-2", "v0001.ipynb"},
        {"another project renamed to it",
         [](const HistoryStore& other, const QString&) { ASSERT_TRUE(other.rename("B", "A")); },
         "B", "v0002.ipynb"},
        {"renamed, and a new project of its name kept, through another store",
         [](const HistoryStore& other, const QString&) {
             ASSERT_TRUE(other.rename("A", "Z"));
             // This keep makes A-2 with its v0001, so the store under test must find that folder
             // and continue with v0002.
             ASSERT_TRUE(other.add("A", "{}", Version{}));
         },
         "A-2", "v0002.ipynb"},
        {"removed through another store",
         [](const HistoryStore& other, const QString&) { ASSERT_TRUE(other.removeProject("A")); },
         "A", "v0001.ipynb"},
        {"its version removed through another store",
         [](const HistoryStore& other, const QString&) {
             // The project stays but has no versions left, so numbering starts again at v0001.
             ASSERT_TRUE(other.removeVersion("A", "v0001.ipynb"));
         },
         "A", "v0001.ipynb"},
        {"its folder deleted by hand",
         [](const HistoryStore&, const QString& root) {
             ASSERT_TRUE(QDir(root + "/A").removeRecursively());
         },
         "A", "v0001.ipynb"},
        {"its index deleted by hand",
         [](const HistoryStore&, const QString& root) {
             // The notebook is still in the folder, but nothing says that it belongs to A any
             // more.
             ASSERT_TRUE(QFile::remove(root + "/A/index.json"));
         },
         "A-2", "v0001.ipynb"},
        {"its index damaged by hand",
         [](const HistoryStore&, const QString& root) {
             QFile index(root + "/A/index.json");
             ASSERT_TRUE(index.open(QIODevice::WriteOnly));
             index.write("{ not json");
         },
         "A-2", "v0001.ipynb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // A fresh root for each case, so that no change carries over into the next.
        const QTemporaryDir root;
        const HistoryStore store(root.path());
        for (const char* project : {"A", "B"}) {
            ASSERT_TRUE(store.add(project, "{}", Version{}));
            // Written an hour ago, so that any change made now is the latest.
            QFile index(root.path() + u'/' + project + "/index.json");
            // Opened for reading and writing because the time is set through an open file, and
            // opening for writing alone would empty the index.
            ASSERT_TRUE(index.open(QIODevice::ReadWrite));
            ASSERT_TRUE(index.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                          QFileDevice::FileModificationTime));
        }
        // Must come after the times are set and before the change. Without it the keep below could
        // be the store's first look at these files, and outdated knowledge would not be tested.
        ASSERT_TRUE(store.place("A", Version{}));  // the store knows the history as it is
        // A separate store makes the change, so the first one gets no notice of it through its own
        // calls.
        c.make(HistoryStore(root.path()), root.path());

        const auto kept = store.add("A", "{\"n\":2}", Version{});
        ASSERT_TRUE(kept) << kept.error().text();
        EXPECT_EQ(kept->folder.toStdString(), c.folder);
        EXPECT_EQ(kept->version.file, c.file);
        EXPECT_EQ(store.notebook(c.folder, c.file).value_or(""), "{\"n\":2}");
    }
}

// The listing leaves the prompts out; the project's own reading has them,
// also from an index written when it still held them, and a change of that
// project keeps them.
TEST_F(HistoryStoreTest, PromptsAreReadOnlyWithTheProjectAndNeverLost) {
    // Here the prompt is inside the index, the older layout, and there is no prompts file yet.
    write("old/index.json", R"({"format": 1, "project": "Old", "versions": [
        {"file": "v0001.ipynb", "origin": "generated", "task": "t", "prompt": "first prompt",
         "provider": "openai", "model": "m", "created": "2026-01-01T10:00:00Z", "cells": 1,
         "check": "unchecked"}]})");
    write("old/v0001.ipynb", "{}");
    Version second;
    second.task = "t";
    second.prompt = "second prompt";
    second.created = "2026-01-02T10:00:00Z";
    // The project is matched by its name, Old, although its folder is called old. Both this and
    // the rename rewrite the index, and neither may drop the first prompt.
    ASSERT_TRUE(store_.add("Old", "{}", second));
    ASSERT_TRUE(store_.rename(QStringLiteral("old"), "Renamed"));

    const auto listed = store_.projects();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].index.versions.size(), 2u);
    // Empty because the listing does not carry prompts; the reading of the single project below
    // shows that the text is still kept.
    EXPECT_EQ(listed[0].index.versions[0].prompt, "");
    const auto kept = store_.project(QStringLiteral("old"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->index.project, "Renamed");
    ASSERT_EQ(kept->index.versions.size(), 2u);
    EXPECT_EQ(kept->index.versions[0].prompt, "first prompt");
    EXPECT_EQ(kept->index.versions[1].prompt, "second prompt");

    // A damaged prompts file costs the prompts, nothing else.
    write("old/prompts.json", "{ not json");
    const auto damaged = store_.project(QStringLiteral("old"));
    ASSERT_TRUE(damaged);
    ASSERT_EQ(damaged->index.versions.size(), 2u);
    EXPECT_FALSE(damaged->index.versions[1].damaged);
    EXPECT_EQ(damaged->index.versions[1].prompt, "");
}

// A store used from two threads at once on the same project: each change is
// read, edited and written back whole, one at a time.
TEST_F(HistoryStoreTest, ChangesFromTwoThreadsAreAllKept) {
    const KeptVersion first = add("P", "{}", "2026-01-01T10:00:00Z");
    constexpr int kKeeps = 20;
    // The folder is captured by value, so the thread has its own copy; the store is the one object
    // both threads share.
    std::thread keeper([this, folder = first.folder] {
        for (int n = 0; n < kKeeps; ++n) {
            Version v;
            v.created = "2026-01-02T10:00:00Z";
            v.prompt = "prompt " + std::to_string(n);
            EXPECT_TRUE(store_.addTo(folder, "{}", v));
        }
    });
    // Forty index changes run against twenty keeps. If two of them read the same index before
    // either wrote, the later write would undo the earlier one, and a version, the name or the
    // check would be missing at the end.
    for (int n = 0; n < kKeeps; ++n) {
        EXPECT_TRUE(store_.rename(first.folder, "P " + std::to_string(n)));
        EXPECT_TRUE(store_.setCheck(first.folder, "v0001.ipynb",
                                    n % 2 == 0 ? CheckState::Passed : CheckState::Failed));
    }
    // Joined before the reading, so that every keep is complete and the thread has ended before
    // the test returns.
    keeper.join();
    const auto kept = store_.project(first.folder);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->index.project, "P " + std::to_string(kKeeps - 1));
    // The version kept at the start and the twenty from the thread, 21 in all.
    ASSERT_EQ(kept->index.versions.size(), std::size_t{kKeeps + 1});
    // The last round is n = 19, which is odd, so the final state is Failed and the final name is
    // "P 19".
    EXPECT_EQ(kept->index.versions[0].check, CheckState::Failed);
    for (const Version& v : kept->index.versions) {
        EXPECT_FALSE(v.damaged) << v.file;
    }
    // One thread makes all the keeps in order, so index 20 holds its last prompt, "prompt 19".
    EXPECT_EQ(kept->index.versions[kKeeps].prompt, "prompt " + std::to_string(kKeeps - 1));
}

TEST_F(HistoryStoreTest, NamesFromOutsideNeverReachOutOfTheRoot) {
    // Lands beside the root. The file has to exist, or the refusals below could come merely from
    // finding nothing there.
    write("../outside.ipynb", "{}");
    const KeptVersion kept = add("P", "{}", "2026-01-01T10:00:00Z");
    // The first two pairs both lead to the file outside, one through the folder and one through
    // the file name. The third climbs out to a folder that was not made, and the last stays inside
    // but names the index, which is not a notebook.
    for (const auto& [folder, file] : {std::pair{QStringLiteral(".."), "outside.ipynb"},
                                       {kept.folder, "../../outside.ipynb"},
                                       {QStringLiteral("../x"), "v0001.ipynb"},
                                       {kept.folder, "index.json"}}) {
        EXPECT_FALSE(store_.notebook(folder, file)) << folder.toStdString() << " " << file;
        EXPECT_FALSE(store_.removeVersion(folder, file)) << folder.toStdString() << " " << file;
    }
    EXPECT_FALSE(store_.removeProject(QStringLiteral("..")));
    EXPECT_TRUE(QFileInfo::exists(path("../outside.ipynb")));
    // It lies outside root_, so removing the temporary folder would not take it away.
    QFile::remove(path("../outside.ipynb"));
}

}  // namespace
}  // namespace velnarod::services
