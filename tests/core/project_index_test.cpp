/*
 * Checks how a project's list of versions is stored, read back, named and searched. The data is
 * split over two texts: the index is parsed first, then the prompts are read into the result,
 * matched by file name. Damage is handled at two levels: an unreadable text fails as a whole,
 * while a bad entry stays in the list with a mark. The next version name, the folder names and the
 * search are then worked out from the project's name and its versions.
 */
#include "history/project_index.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::history {
namespace {

// Fills the fields with text that is easy to lose, such as non-ASCII letters, a line break and
// quotes. The instruction and the check follow from the origin, so versions of different origins
// also cover an empty instruction and both check states.
Version version(std::string file, Origin origin, std::string parent = {}) {
    Version v;
    v.file = std::move(file);
    v.origin = origin;
    v.task = "识别手写数字 with a CNN";
    v.instruction = origin == Origin::FollowUp ? "add a confusion matrix" : "";
    v.prompt = "Please write...\n\"quoted\"";
    v.provider = "dashscope";
    v.model = "qwen-max";
    v.created = "2026-12-16T04:10:00Z";
    v.cells = 12;
    v.check = origin == Origin::Repaired ? CheckState::Passed : CheckState::Unchecked;
    v.parent = std::move(parent);
    return v;
}

TEST(ProjectIndexTest, RoundTripsEveryField) {
    const ProjectIndex index{"手写数字",
                             {version("v0001.ipynb", Origin::Generated),
                              version("v0002.ipynb", Origin::FollowUp, "v0001.ipynb"),
                              version("v0003.ipynb", Origin::Repaired, "v0002.ipynb")}};
    const std::string written = writeProjectIndex(index);
    // The index holds what the listing shows; the prompts are the other file's.
    EXPECT_EQ(written.find("Please write"), std::string::npos);
    auto back = parseProjectIndex(written);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    // The parsed index has no prompts yet, so this must come before the comparison with the
    // original.
    ASSERT_TRUE(readPrompts(writePrompts(index), *back).has_value());
    EXPECT_EQ(*back, index);
    // One more than the highest number present, v0003.
    EXPECT_EQ(nextVersionFile(*back), "v0004.ipynb");
}

// Indexes written before the prompts had their own file still hold them; a
// prompts file that is damaged changes nothing.
TEST(ProjectIndexTest, PromptsComeFromAnOlderIndexOrThePromptsFile) {
    // The first version carries its prompt and the second has none, which gives both cases in one
    // index.
    auto index = parseProjectIndex(R"({"format": 1, "project": "p", "versions": [
        {"file": "v0001.ipynb", "origin": "generated", "task": "t", "prompt": "in the index",
         "provider": "openai", "model": "m", "created": "c", "cells": 3, "check": "unchecked"},
        {"file": "v0002.ipynb", "origin": "generated", "task": "t",
         "provider": "openai", "model": "m", "created": "c", "cells": 3, "check": "unchecked"}
    ]})");
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->versions[0].prompt, "in the index");
    for (const char* broken : {"", "{", "[]", "{\"prompts\": 1}"}) {
        // Each broken text gets a fresh copy. Comparing it with the original shows that a failed
        // read leaves no half-filled prompts behind.
        ProjectIndex copy = *index;
        EXPECT_FALSE(readPrompts(broken, copy).has_value()) << broken;
        EXPECT_EQ(copy, *index) << broken;
    }
    ASSERT_TRUE(readPrompts(R"({"prompts": {"v0001.ipynb": "other", "v0002.ipynb": "second",
                                             "v0009.ipynb": "gone"}})",
                            *index)
                    .has_value());
    // A prompt already in the index wins over the one in the prompts file; only the missing one is
    // filled in. The entry for v0009.ipynb matches no version and is passed over without an error.
    EXPECT_EQ(index->versions[0].prompt, "in the index");
    EXPECT_EQ(index->versions[1].prompt, "second");
}

// One bad entry must not cost the others; only a file that is no index fails.
TEST(ProjectIndexTest, DamagedEntriesAreMarkedAndTheRestKept) {
    // The entries are one good one, one with an unknown origin and text for a number, one whose
    // name leads out of the folder, and one that is not an object.
    const auto index = parseProjectIndex(R"({"project": "p", "versions": [
        {"file": "v0001.ipynb", "origin": "generated", "task": "t", "provider": "openai",
         "model": "m", "created": "c", "cells": 3, "check": "failed"},
        {"file": "v0002.ipynb", "origin": "from mars", "cells": "many"},
        {"file": "../../evil.ipynb", "origin": "generated"},
        42
    ]})");
    ASSERT_TRUE(index.has_value());
    ASSERT_EQ(index->versions.size(), 4u);
    EXPECT_FALSE(index->versions[0].damaged);
    EXPECT_EQ(index->versions[0].check, CheckState::Failed);
    EXPECT_EQ(index->versions[0].cells, 3);
    EXPECT_TRUE(index->versions[1].damaged);
    // The name is still usable although other fields are not, so it is kept.
    EXPECT_EQ(index->versions[1].file, "v0002.ipynb");
    EXPECT_TRUE(index->versions[2].damaged);
    EXPECT_EQ(index->versions[2].file, "") << "a name outside the folder is never used";
    EXPECT_TRUE(index->versions[3].damaged);
    // The damaged v0002.ipynb still counts. Otherwise the next version would get the same name and
    // could overwrite a file that is still there. The entries without a name add nothing.
    EXPECT_EQ(nextVersionFile(*index), "v0003.ipynb");

    for (const char* broken : {"", "{", "[]", "\"text\""}) {
        EXPECT_FALSE(parseProjectIndex(broken).has_value()) << broken;
    }
}

TEST(ProjectIndexTest, FolderNamesAreSafeAndUnique) {
    struct Case {
        std::string project;
        std::vector<std::string> taken;
        const char* folder;
    };
    // Signs outside the plain set become hyphens, and a name with nothing left becomes "project".
    // Taken names are compared without regard to case, so "PROJECT-2" blocks that number and 3 is
    // next. CON and com1 are device names on Windows and get a prefix; com1.txt needs none,
    // because its dot has already become a hyphen.
    const std::vector<Case> cases = {
        {"Digit Recognition", {}, "Digit-Recognition"},
        {"手写数字", {}, "project"},
        {"手写数字", {"project", "PROJECT-2"}, "project-3"},
        {"../..", {}, "project"},
        {"CON", {}, "project-CON"},
        {"com1", {}, "project-com1"},
        {"com1.txt", {}, "com1-txt"},
        {"a/b\\c:d", {"a-b-c-d"}, "a-b-c-d-2"},
        {std::string(100, 'x'), {}, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(projectFolderName(c.project, c.taken), c.folder) << c.project;
    }
}

TEST(ProjectIndexTest, SearchLooksAtProjectTaskAndInstruction) {
    // The origin matters here: only a follow-up gets an instruction from the helper, and
    // "Confusion" is found nowhere else.
    const ProjectIndex index{"Digits", {version("v0001.ipynb", Origin::FollowUp)}};
    // Blanks around the words and letter case are ignored, a part of a word is enough, and an
    // empty search matches everything.
    for (const char* hit : {"digits", "  CNN ", "手写", "Confusion", ""}) {
        EXPECT_TRUE(matches(index, hit)) << hit;
    }
    // "qwen" is part of the model name, which the version does hold, so this shows that the model
    // is not searched.
    for (const char* miss : {"regression", "qwen"}) {
        EXPECT_FALSE(matches(index, miss)) << miss;
    }
}

}  // namespace
}  // namespace velnarod::history
