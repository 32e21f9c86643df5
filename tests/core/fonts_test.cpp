// The font locator: which folders, and the order in which their files come.

#include "platform/files.h"
#include "platform/fonts.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

using namespace velnarod::platform;
using velnarod::test::ScopedEnv;
using velnarod::test::TempDir;
using velnarod::test::writeWholeFile;

namespace {

// Joins one name at a time through joinPath, so the expected paths get the platform's separator
// without spelling it out.
std::string under(std::string path, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        path = joinPath(path, name);
    }
    return path;
}

}  // namespace

// The order of the list is part of the contract, so the result is compared as a whole vector and
// not as a set.
TEST(FontsTest, WalkIsDepthFirstInByteOrderAndKeepsOnlyFontFiles) {
    TempDir tmp;
    const std::string first = tmp.file("first"), second = tmp.file("second");
    // The folders have to exist before the loop below can write files into them.
    std::filesystem::create_directories(toPath(under(first, {"Sub"})));
    std::filesystem::create_directories(toPath(under(first, {"deep", "deeper"})));
    std::filesystem::create_directories(toPath(second));
    // The extension counts in any mix of capitals, as in B.TTF and c.Otf. Three names must be
    // refused: "ttf" has no dot and so no extension, notes.txt has another one, and z.ttf.bak
    // contains .ttf but does not end in it.
    for (const auto& name :
         {under(first, {"a.ttf"}), under(first, {"B.TTF"}), under(first, {"c.Otf"}),
          under(first, {"ttf"}), under(first, {"Sub", "x.otf"}), under(first, {"deep", "y.ttc"}),
          under(first, {"deep", "notes.txt"}), under(first, {"deep", "z.ttf.bak"}),
          under(first, {"deep", "deeper", "w.ttf"}), under(second, {"simhei.ttf"})}) {
        // Empty files are enough, because the locator goes by the name and does not look inside.
        writeWholeFile(name, "");
    }
#ifndef _WIN32
    // A link back up must not send the walk round in circles.
    std::filesystem::create_directory_symlink(first, under(first, {"deep", "loop"}));
#endif

    // Capital letters sort before small ones; a folder's files come where its
    // name sorts; a missing folder or a file given as a folder adds nothing.
    const std::vector<std::string> found =
        listFontFiles({first, tmp.file("missing"), second, under(first, {"a.ttf"})});
    // In byte order B (66) comes before S (83), a (97), c (99) and d (100), which puts Sub between
    // B.TTF and a.ttf. Within deep, the folder deeper sorts before y.ttc, so its file comes first.
    // The second root follows the whole of the first, since roots keep the order in which they
    // were given.
    const std::vector<std::string> expected = {
        under(first, {"B.TTF"}),
        under(first, {"Sub", "x.otf"}),
        under(first, {"a.ttf"}),
        under(first, {"c.Otf"}),
        under(first, {"deep", "deeper", "w.ttf"}),
        under(first, {"deep", "y.ttc"}),
        under(second, {"simhei.ttf"}),
    };
    EXPECT_EQ(found, expected);
}

#ifdef _WIN32

// The fonts of the whole system come before those the user installed for themselves.
TEST(FontsTest, FoldersComeFromWindirThenLocalAppData) {
    ScopedEnv windir("windir", "C:\\Windows");
    ScopedEnv local("localappdata", "C:\\Users\\me\\AppData\\Local");
    EXPECT_EQ(fontFolders(), (std::vector<std::string>{
                                 "C:\\Windows\\Fonts",
                                 "C:\\Users\\me\\AppData\\Local\\Microsoft\\Windows\\Fonts",
                             }));
}

#else

TEST(FontsTest, FoldersComeFromTheSystemThenTheUser) {
    // nullopt stands for a variable that is not set, and "" for one that is set but empty. An
    // empty XDG_DATA_HOME counts as not set and falls back to .local/share under HOME. Without
    // HOME both that fallback and .fonts drop out, while a given data folder still counts.
    const struct {
        std::optional<std::string> home;
        std::optional<std::string> dataHome;
        std::vector<std::string> userFolders;
    } cases[] = {
        {"/h", "/d", {"/d/fonts", "/h/.fonts"}},
        {"/h", std::nullopt, {"/h/.local/share/fonts", "/h/.fonts"}},
        {"/h", "", {"/h/.local/share/fonts", "/h/.fonts"}},
        {std::nullopt, "/d", {"/d/fonts"}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        ScopedEnv home("HOME", c.home);
        ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        // The two system folders are expected in each row, even when neither variable is set.
        std::vector<std::string> expected = {"/usr/share/fonts", "/usr/local/share/fonts"};
        expected.insert(expected.end(), c.userFolders.begin(), c.userFolders.end());
        EXPECT_EQ(fontFolders(), expected)
            << c.home.value_or("-") << " " << c.dataHome.value_or("-");
    }
}

#endif
