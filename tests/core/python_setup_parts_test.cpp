// The Python set-up's parts in the core: which addresses count as secure,
// the commands it runs, and what it makes of pip's output when pip fails.

#include "check/pip_output.h"
#include "check/python_setup.h"
#include "i18n/i18n.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velnarod::check {
namespace {

// The scheme may be in any case, but it must be the very first thing in the text. A host must
// follow, and a blank or a line feed anywhere makes the address unfit.
TEST(PythonSetupPartsTest, TakesOnlyHttpsAddressesWithAHost) {
    for (const char* good : {"https://pypi.org/simple", "HTTPS://mirrors.aliyun.com/pypi/simple/",
                             "https://127.0.0.1:8443/simple"}) {
        EXPECT_TRUE(isSecureUrl(good)) << good;
    }
    for (const char* bad : {"", "https://", "https:///simple", "http://pypi.org/simple",
                            "ftp://pypi.org", "https://pypi.org/a b", "https://pypi.org/\n",
                            "pypi.org/simple", " https://pypi.org/simple"}) {
        EXPECT_FALSE(isSecureUrl(bad)) << bad;
    }
    // The built-in mirrors have to pass the same check as an address that was typed in.
    for (const PackageMirror& mirror : kPackageMirrors) {
        EXPECT_TRUE(isSecureUrl(mirror.url)) << mirror.url;
    }
}

TEST(PythonSetupPartsTest, BuildsTheCommands) {
    // An empty base means python.org. A given base must already include the version's folder,
    // because only a slash and the installer's file name are added to it.
    EXPECT_EQ(installerUrl(""),
              "https://www.python.org/ftp/python/3.12.10/python-3.12.10-amd64.exe");
    EXPECT_EQ(installerUrl("https://mirrors.huaweicloud.com/python/3.12.10"),
              "https://mirrors.huaweicloud.com/python/3.12.10/python-3.12.10-amd64.exe");
    // Each option is an element of its own, so the target folder needs no quotes here. The options
    // make a silent install for the current user and leave PATH, the launcher, shortcuts and file
    // associations alone.
    EXPECT_EQ(installerArguments(R"(C:\Velnarod\python)"),
              (std::vector<std::string>{"/quiet", "InstallAllUsers=0",
                                        R"(TargetDir=C:\Velnarod\python)", "PrependPath=0",
                                        "Include_launcher=0", "InstallLauncherAllUsers=0",
                                        "Shortcuts=0", "AssociateFiles=0", "Include_test=0"}));
    // The flag lets the environment see the packages of the Python it is made from. With -I,
    // Python ignores the PYTHON variables and the user's own site-packages, so neither can affect
    // the set-up.
    EXPECT_EQ(
        venvArguments("/home/s/env", true),
        (std::vector<std::string>{"-I", "-m", "venv", "--system-site-packages", "/home/s/env"}));
    EXPECT_EQ(venvArguments("/home/s/env", false),
              (std::vector<std::string>{"-I", "-m", "venv", "/home/s/env"}));
    // An empty index address stands for pypi.org. The packages come after it, so with an empty
    // list, as in the next check, the address is the last argument.
    EXPECT_EQ(pipSetupArguments("", {"notebook"}),
              (std::vector<std::string>{"-I", "-m", "pip", "install", "--disable-pip-version-check",
                                        "--no-input", "--index-url", "https://pypi.org/simple",
                                        "notebook"}));
    EXPECT_EQ(pipSetupArguments("https://mirrors.ustc.edu.cn/pypi/simple", {}).back(),
              "https://mirrors.ustc.edu.cn/pypi/simple");
    EXPECT_EQ(setupPackages(false), kJupyterPackages);
    // The data science packages are added to the Jupyter ones and do not replace them; the last
    // name shows that they stand at the end.
    EXPECT_EQ(setupPackages(true).size(), kJupyterPackages.size() + kDataSciencePackages.size());
    EXPECT_EQ(setupPackages(true).back(), "seaborn");
}

TEST(PythonSetupPartsTest, KeepsPipsErrorLinesWithTheAdviceForTheirCause) {
    // This is a warning and so is not among the lines kept, yet it decides the advice. The first
    // two cases end in the same pair of errors, and only this line tells an unreachable index from
    // a package that does not exist.
    const std::string retry =
        "WARNING: Retrying (Retry(total=4, connect=None, read=None, redirect=None, status=None)) "
        "after connection broken by 'NewConnectionError('<pip._vendor.urllib3.connection."
        "HTTPSConnection object at 0x7f>: Failed to establish a new connection: [Errno -3] "
        "Temporary failure in name resolution')': /simple/numpy/";
    struct Case {
        const char* name;
        std::vector<std::string> output;
        std::optional<std::string> advice;
        std::vector<std::string> kept;
    };
    // Lines that begin with "error:" in either case are kept, without their indentation, and at
    // most the first four of them. If there are none, the last four lines that are not blank are
    // kept instead, so "one" and the line of blanks drop out. A cause may be recognised or not,
    // and without one there is no advice at all.
    const Case cases[] = {
        {"no network",
         {"Looking in indexes: https://pypi.org/simple", retry,
          "ERROR: Could not find a version that satisfies the requirement numpy (from versions: "
          "none)",
          "ERROR: No matching distribution found for numpy"},
         "advice.pipUnreachable",
         {"ERROR: Could not find a version that satisfies the requirement numpy (from versions: "
          "none)",
          "ERROR: No matching distribution found for numpy"}},
        {"no such package",
         {"Collecting notebook", "  Using cached notebook-7.0.0-py3-none-any.whl",
          "ERROR: Could not find a version that satisfies the requirement nosuchpkg (from "
          "versions: none)",
          "ERROR: No matching distribution found for nosuchpkg"},
         "advice.pipNoSuchPackage",
         {"ERROR: Could not find a version that satisfies the requirement nosuchpkg (from "
          "versions: none)",
          "ERROR: No matching distribution found for nosuchpkg"}},
        {"refused by the system",
         {"error: externally-managed-environment", "", "× This environment is externally managed",
          "╰─> To install Python packages system-wide, try apt install",
          "hint: See PEP 668 for the detailed specification."},
         "advice.pipRefused",
         {"error: externally-managed-environment"}},
        {"a cause without advice",
         {"  error: subprocess-exited-with-error",
          "  × Building wheel for x did not run "
          "successfully.",
          "ERROR: Could not build wheels for x"},
         std::nullopt,
         {"error: subprocess-exited-with-error", "ERROR: Could not build wheels for x"}},
        {"no error lines: the last ones",
         {"one", "two", "three", "four", "five", "   "},
         std::nullopt,
         {"two", "three", "four", "five"}},
        {"only the first few",
         {"ERROR: 1", "ERROR: 2", "ERROR: 3", "ERROR: 4", "ERROR: 5"},
         std::nullopt,
         {"ERROR: 1", "ERROR: 2", "ERROR: 3", "ERROR: 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh collector for each case, since it gathers lines from call to call and would mix
        // the cases.
        PipOutput said;
        for (const std::string& line : c.output) {
            said.add(line);
        }
        EXPECT_EQ(said.adviceKey(), c.advice);
        EXPECT_EQ(said.errorLines(), c.kept);
        // The full text is the kept lines with the advice on a line of its own after them. Two
        // kept lines and an advice give "a", "b" and the advice on three lines; without advice the
        // line feed after "b" has to go, which is what pop_back does.
        std::string expected;
        for (const std::string& line : c.kept) {
            expected += line + "\n";
        }
        expected += c.advice ? i18n::T(*c.advice) : std::string();
        if (!c.advice) {
            expected.pop_back();
        }
        EXPECT_EQ(said.failureText(), expected);
    }
}

TEST(PythonSetupPartsTest, CutsALongLineOnACharacter) {
    PipOutput said;
    // The prefix is 7 characters of one byte each, and each of the 400 that follow takes three
    // bytes, so a cut made by bytes could fall inside a character.
    std::string line = "ERROR: ";
    for (int i = 0; i < 400; ++i) {
        line += "错";
    }
    said.add(line);
    const std::string kept = said.errorLines().at(0);
    // The limit is 300 characters, not bytes: 7 of the prefix and 293 of the rest, which is 7 +
    // 879 = 886 bytes. The three dots come on top of that.
    EXPECT_EQ(kept, line.substr(0, 7 + 293 * 3) + "...");
    // 7 + 293 is exactly 300, so nothing is cut and no dots are added.
    said.add("ERROR: " + std::string(293, 'x'));
    EXPECT_EQ(said.errorLines().at(1).size(), 300u);  // as long as may be: whole
}

}  // namespace
}  // namespace velnarod::check
