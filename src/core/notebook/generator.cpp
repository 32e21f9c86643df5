#include "notebook/generator.h"

#include "notebook/cell_id.h"
#include "notebook/notebook_json.h"
#include "platform/files.h"
#include "platform/user_dirs.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace velnarod::notebook {
namespace {

void appendCell(Notebook& notebook, std::string type, std::vector<std::string> source) {
    Cell cell;
    cell.CellType = std::move(type);
    cell.Id = newCellId(notebook.Cells);
    cell.Source = std::move(source);
    notebook.Cells.push_back(std::move(cell));
}

std::string localTimestamp() {
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(std::time(nullptr)));
}

}  // namespace

Notebook createEmptyNotebook() {
    return Notebook{};
}

std::unique_ptr<Generator> NewGenerator() {
    std::unique_ptr<Generator> generator(new Generator());
    generator->notebook = createEmptyNotebook();
    return generator;
}

void Generator::AddMarkdownCell(const std::string& text) {
    appendCell(notebook, "markdown", linesDroppingFinalLineFeed(text));
}

void Generator::AddCodeCell(const std::string& text) {
    appendCell(notebook, "code", linesDroppingFinalLineFeed(text));
}

void Generator::AddTitleCell(const std::string& title, const std::string& description) {
    std::string text = "# " + title + "\n\n";
    if (!description.empty()) {
        text += description + "\n\n";
    }
    text += "**Generated at**: " + localTimestamp() + "\n";
    AddMarkdownCell(text);
}

void Generator::AddCellsFromAIResponse(const ai::NotebookContent& content) {
    for (const ai::Cell& cell : content.Cells) {
        if (cell.CellType == "markdown" || cell.CellType == "code") {
            appendCell(notebook, cell.CellType, cell.Source);
        }
    }
}

void Generator::SetCellOutputs(std::size_t index, std::optional<std::int64_t> executionCount,
                               std::vector<Output> outputs) {
    if (index >= notebook.Cells.size() || notebook.Cells[index].CellType != "code") {
        return;
    }
    notebook.Cells[index].ExecutionCount = executionCount;
    notebook.Cells[index].Outputs = std::move(outputs);
}

void Generator::ReplaceCellSource(std::size_t index, std::vector<std::string> source) {
    if (index >= notebook.Cells.size() || notebook.Cells[index].CellType != "code") {
        return;
    }
    notebook.Cells[index].Source = std::move(source);
    SetCellOutputs(index, std::nullopt, {});
}

Status Generator::Save(const std::string& path) const {
    const auto bytes = marshalNotebook(notebook);
    if (!bytes) {
        return fail("failed to marshal notebook", bytes.error());
    }
    // Written beside the destination and renamed over it: a failed export
    // never leaves a half-written notebook where a good one was.
    if (auto written = platform::replaceFile(path, *bytes, 0644); !written) {
        return fail("failed to write notebook", written.error());
    }
    return {};
}

Result<std::string> Generator::SaveToTemp() const {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // Two previews in one second must not share a file: the first Jupyter
    // server would show the second notebook. The name is claimed by creating
    // the file exclusively, so another copy of the program cannot take it too.
    const std::string stem =
        platform::joinPath(platform::tempDir(), fmt::format("velnarod_{}", seconds));
    auto path = platform::useFreeName(stem, ".ipynb", platform::createNewFile);
    if (!path) {
        return std::unexpected(Error("failed to write notebook", path.error()));
    }
    if (auto saved = Save(*path); !saved) {
        std::error_code ignored;
        std::filesystem::remove(platform::toPath(*path), ignored);  // the empty claim
        return std::unexpected(saved.error());
    }
    return path;
}

}  // namespace velnarod::notebook
