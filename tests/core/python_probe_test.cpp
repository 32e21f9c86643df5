// Reading what a probed Python says of itself, and the Windows launcher's list.

#include "check/found_python.h"
#include "check/python_probe.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace velnarod::check;

namespace {

// The modules text goes in unchecked between the braces, so a case can leave a module out or give
// it a value that is not a boolean. The executable is fixed, and the first test expects that same
// path back.
std::string line(const std::string& version, const std::string& modules) {
    return R"({"version": ")" + version + R"(", "executable": "/p/python3", "modules": {)" +
           modules + "}}";
}

// With every module present, the version alone decides whether the Python is usable.
const std::string kAll = R"("notebook": true, "nbclient": true, "ipykernel": true)";

}  // namespace

TEST(PythonProbeTest, UsableNeedsAVersionFrom38AndEveryModule) {
    struct Case {
        std::string output;
        bool usable;
        bool tooOld;
        std::vector<std::string> missing;
    };
    // Versions must be compared as numbers: as text, 10.0 would sort below 3.8 and be refused. A
    // suffix after the minor number, as in 3.13.0rc1, does no harm. Being too old and lacking
    // modules are told apart, so 3.7.17 with all modules is too old yet misses nothing.
    const std::vector<Case> cases = {
        {line("3.12.10", kAll), true, false, {}},
        {line("3.8.0", kAll), true, false, {}},
        {line("3.7.17", kAll), false, true, {}},
        {line("2.7.18", kAll), false, true, {}},
        {line("10.0", kAll), true, false, {}},
        {line("3.13.0rc1", kAll), true, false, {}},
        {line("3.11.2", R"("notebook": true, "nbclient": false, "ipykernel": true)"),
         false,
         false,
         {"nbclient"}},
        // A module the answer leaves out, or one that is not a plain true, is missing.
        {line("3.11.2", R"("nbclient": 1, "ipykernel": true)"),
         false,
         false,
         {"notebook", "nbclient"}},
        // Whatever the Python printed before its answer does not count.
        {"Warning: something\r\n" + line("3.9.1", kAll) + "\r\n\r\n", true, false, {}},
    };
    for (const Case& c : cases) {
        const auto probe = readPythonProbe(c.output);
        ASSERT_TRUE(probe) << c.output;
        EXPECT_EQ(probe->usable(), c.usable) << c.output;
        EXPECT_EQ(probe->tooOld(), c.tooOld) << c.output;
        // The order of the missing names counts: notebook, which the answer leaves out, comes
        // before nbclient, which it gives as 1.
        EXPECT_EQ(probe->missingModules(), c.missing) << c.output;
        EXPECT_EQ(probe->executable, "/p/python3");
    }
}

TEST(PythonProbeTest, AnythingButTheAnswerIsRefused) {
    // An answer needs a version with at least a major and a minor number, neither of them
    // negative, and an executable that is a non-empty string. Text before the answer is tolerated,
    // but text after it is not. The last case is a good answer behind so many blanks that the
    // output exceeds kMaxProbeOutputBytes, and the size alone gets it refused.
    for (const std::string& output :
         {std::string(), std::string("Python 3.12.1"), std::string("[1, 2]"), line("3", kAll),
          line("three.twelve", kAll), line("-3.12", kAll),
          std::string(R"({"version": "3.12.1", "modules": {}})"),
          std::string(R"({"version": "3.12.1", "executable": null, "modules": {}})"),
          std::string(R"({"version": "3.12.1", "executable": "", "modules": []})"),
          line("3.12.1", kAll) + "\ntrailing words",
          std::string(kMaxProbeOutputBytes, ' ') + line("3.12.1", kAll)}) {
        const auto probe = readPythonProbe(output);
        // Only the start is shown, as the oversized case would flood the message.
        ASSERT_FALSE(probe) << output.substr(0, 80);
        EXPECT_EQ(probe.error().kind(), velnarod::ErrorKind::InvalidReply);
    }
}

TEST(PythonProbeTest, ScriptNamesEveryModuleAndImportsNone) {
    const std::string script = pythonProbeScript();
    for (const auto name : kJupyterModules) {
        // Importing a package runs its code, so the script has to carry each name as a quoted
        // string and contain no import statement for it.
        EXPECT_NE(script.find("'" + std::string(name) + "'"), std::string::npos) << name;
        EXPECT_EQ(script.find("import " + std::string(name)), std::string::npos) << name;
    }
}

TEST(PythonProbeTest, LauncherListGivesThePathsInOrder) {
    // Covers a path with a blank in it, the asterisk that marks the default, a tag with a slash,
    // both kinds of line end, and an entry without a path, which is skipped rather than returned
    // empty.
    const std::string output =
        "Installed Pythons found by py Launcher for Windows\r\n"
        " -V:3.12 *        C:\\Users\\Li "
        "Hua\\AppData\\Local\\Programs\\Python\\Python312\\python.exe\r\n"
        " -V:ContinuumAnalytics/Anaconda39-64 C:\\ProgramData\\Anaconda3\\python.exe\r\n"
        " -3.8-32        C:\\Python38-32\\python.exe\n"
        " -V:3.14\n"
        "\n";
    EXPECT_EQ(readLauncherList(output),
              (std::vector<std::string>{
                  "C:\\Users\\Li Hua\\AppData\\Local\\Programs\\Python\\Python312\\python.exe",
                  "C:\\ProgramData\\Anaconda3\\python.exe", "C:\\Python38-32\\python.exe"}));
    EXPECT_TRUE(readLauncherList("No installed Pythons found!\r\n").empty());
}

// The two choices are independent: setupBase still names the Python that lacks only modules when a
// usable one stands later in the list.
TEST(FoundPythonTest, TheFirstUsableIsUsedAndTheFirstLackingOnlyModulesIsTheBase) {
    const auto found = [](const std::string& path, const std::string& output) {
        FoundPython python{{path, velnarod::check::PythonOrigin::SearchPath}, {}};
        // Empty output leaves the probe at its default, which stands for an interpreter that gave
        // no answer.
        if (!output.empty()) {
            python.probe = readPythonProbe(output);
        }
        return python;
    };
    const std::string bare = R"("notebook": false, "nbclient": false, "ipykernel": false)";
    const std::vector<FoundPython> pythons = {
        found("/silent", ""),
        found("/old", line("3.6.9", bare)),
        found("/bare", line("3.11.2", bare)),
        found("/ready", line("3.12.1", kAll)),
        found("/later", line("3.13.0", kAll)),
    };
    ASSERT_TRUE(firstUsable(pythons));
    EXPECT_EQ(firstUsable(pythons)->candidate.interpreter, "/ready");
    // The silent one and the one with 3.6.9 come first in the list but cannot serve as a base, so
    // the third is chosen.
    EXPECT_EQ(setupBase(pythons), "/bare");
    EXPECT_FALSE(firstUsable({pythons[0], pythons[1], pythons[2]}));
    // No base is reported as an empty path, not as an error.
    EXPECT_EQ(setupBase({pythons[0], pythons[1]}), "");
}
