// The parts of a notebook check that need no Python: the runner's report
// lines, the repair prompt's limits, and the names of missing packages.

#include "check/cell_repair.h"
#include "check/package_install.h"
#include "check/runner_events.h"
#include "notebook/notebook_json.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace velnarod;
using namespace velnarod::check;

TEST(RunnerEventsTest, ForeignLinesAreIgnoredAndOutputsKeepTheirFields) {
    for (const char* line : {"", "not json", "[1]", R"({"event": 3})", R"({"event": "other"})"}) {
        EXPECT_FALSE(parseRunnerLine(line)) << line;
    }
    const auto event = parseRunnerLine(
        R"({"event": "cell", "index": "x", "ok": "yes", "outputs": [)"
        R"({"output_type": "stream", "name": "stdout", "text": ["a\n", "b"]},)"
        R"({"output_type": "execute_result", "execution_count": 4, "metadata": {"m": 1},)"
        R"( "data": {"text/plain": ["1", "2"]}}]})");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->cell.index, 0u);  // wrong types read as nothing, never as a throw
    EXPECT_EQ(event->cell.state, CellState::Failed);
    ASSERT_EQ(event->cell.outputs.size(), 2u);
    EXPECT_EQ(event->cell.outputs[0].Text, "a\nb");
    EXPECT_EQ(event->cell.outputs[1].ExecutionCount, 4);
    EXPECT_EQ(event->cell.outputs[1].Data.at("text/plain"), "12");
    const auto json = notebook::marshalOutput(event->cell.outputs[1]);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->dump(), R"({"output_type":"execute_result","execution_count":4,)"
                            R"("data":{"text/plain":"12"},"metadata":{"m":1}})");
}

TEST(RepairPromptTest, TraceAndEarlierCellsAreCutToTheirLimits) {
    auto generator = notebook::NewGenerator();
    generator->AddTitleCell("Check", "");
    for (const std::string& code :
         {std::string(8000, 'a'), std::string(8000, 'b'), std::string("fail()")}) {
        generator->AddCodeCell(code);
    }
    CellResult failure;
    failure.index = 3;
    failure.state = CellState::Failed;
    failure.errorName = "NameError";
    failure.errorValue = "name 'fail' is not defined";
    failure.traceback = "START" + std::string(3000, 't') + "中END";
    const std::string prompt =
        buildRepairPrompt({"openai", {}, generator->GetNotebook(), failure, "en_US"});
    EXPECT_EQ(prompt.find("START"), std::string::npos);  // the trace keeps its end
    EXPECT_NE(prompt.find("中END"), std::string::npos);
    EXPECT_NE(prompt.find("NameError: name 'fail' is not defined"), std::string::npos);
    // The nearest cell whole, the one before it cut at its front: 12 KB together.
    EXPECT_NE(prompt.find(std::string(8000, 'b')), std::string::npos);
    EXPECT_EQ(prompt.find(std::string(12 * 1024 - 8000 + 1, 'a')), std::string::npos);
    EXPECT_NE(prompt.find(std::string(12 * 1024 - 8000, 'a')), std::string::npos);

    EXPECT_EQ(cutText("ab中", 4, true), "b中");
    EXPECT_EQ(cutText("a中", 2, true), "");
    EXPECT_EQ(cutText("ab中", 4, false), "ab");
    EXPECT_EQ(cutText("ab中", 5, false), "ab中");
}

TEST(PackageInstallTest, ModulesMapToTheirPackages) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"sklearn", "scikit-learn"}, {"cv2", "opencv-python"},  {"PIL", "Pillow"},
        {"yaml", "PyYAML"},          {"bs4", "beautifulsoup4"}, {"pandas", "pandas"}};
    for (const auto& [module, package] : names) {
        EXPECT_EQ(packageForModule(module), package);
    }
    CellResult cell;
    cell.state = CellState::Failed;
    cell.errorName = "ModuleNotFoundError";
    const std::vector<std::pair<std::string, std::optional<std::string>>> values = {
        {"No module named 'sklearn.datasets'", "sklearn"},
        {"No module named 'cv2'", "cv2"},
        {"No module named '--index-url=http://x'", std::nullopt},  // never an option for pip
        {"No module named 'a b'", std::nullopt},
        {"something else", std::nullopt}};
    for (const auto& [value, module] : values) {
        cell.errorValue = value;
        EXPECT_EQ(missingModule(cell), module) << value;
    }
    cell.errorName = "ImportError";
    cell.errorValue = "No module named 'cv2'";
    EXPECT_EQ(missingModule(cell), std::nullopt);
}
