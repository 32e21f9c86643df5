/*
 * Builds a notebook in memory, one cell at a time. Every method that adds cells ends in
 * appendCell, which draws a new id and records it in cellIds. A generator that takes over an
 * existing notebook fills that set first, so later ids cannot repeat one already there. Outputs
 * and replaced sources are addressed by position in the notebook and reach code cells only.
 */
#include "notebook/generator.h"

#include "notebook/cell_id.h"
#include "notebook/notebook_json.h"

#include <algorithm>
#include <ctime>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace velnarod::notebook {
namespace {

std::string localTimestamp() {
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(std::time(nullptr)));
}

}  // namespace

void Generator::appendCell(std::string type, std::vector<std::string> source) {
    Cell cell;
    cell.CellType = std::move(type);
    cell.Id = newCellId(cellIds);
    cell.Source = std::move(source);
    notebook.Cells.push_back(std::move(cell));
}

Notebook createEmptyNotebook() {
    return Notebook{};
}

std::unique_ptr<Generator> NewGenerator() {
    std::unique_ptr<Generator> generator(new Generator());
    generator->notebook = createEmptyNotebook();
    return generator;
}

std::unique_ptr<Generator> NewGenerator(Notebook notebook) {
    std::unique_ptr<Generator> generator(new Generator());
    generator->notebook = std::move(notebook);
    for (const Cell& cell : generator->notebook.Cells) {
        // Ids of another form yield no value and can be left out, since newCellId could never
        // produce them.
        if (const auto value = cellIdValue(cell.Id)) {
            generator->cellIds.insert(*value);
        }
    }
    return generator;
}

void Generator::AddMarkdownCell(const std::string& text) {
    appendCell("markdown", linesDroppingFinalLineFeed(text));
}

void Generator::AddCodeCell(const std::string& text) {
    appendCell("code", linesDroppingFinalLineFeed(text));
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
    // The content is const, so a copy is made here for AddReplyCells to move from.
    AddReplyCells(std::vector<ai::Cell>(content.Cells));
}

void Generator::AddReplyCells(std::vector<ai::Cell> cells) {
    // Thousands of cells at once would otherwise move the cells and rehash
    // the ids many times over; a few at a time still grow by doubling.
    const std::size_t needed = notebook.Cells.size() + cells.size();
    if (needed > notebook.Cells.capacity()) {
        // With 100 cells in a full vector and 3 to add, this reserves 200 and not 103; an exact
        // reserve would move every cell again for each small batch.
        notebook.Cells.reserve(std::max(needed, 2 * notebook.Cells.capacity()));
        cellIds.reserve(notebook.Cells.capacity());
    }
    for (ai::Cell& cell : cells) {
        // Blocks of other types are dropped, so a cell's index in the notebook can be lower than
        // its index in the reply.
        if (cell.CellType == "markdown" || cell.CellType == "code") {
            appendCell(std::move(cell.CellType), std::move(cell.Source));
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
    // The index and type were checked above, so this call takes effect: the count becomes unset
    // and the outputs empty.
    SetCellOutputs(index, std::nullopt, {});
}

}  // namespace velnarod::notebook
