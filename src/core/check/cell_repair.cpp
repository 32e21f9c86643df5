/*
 * Assembles the text that asks a model to rewrite one failing cell, and picks the new source out
 * of the reply. buildRepairPrompt gathers three parts, namely the code cells before the failing
 * one, the failing cell and its error, and puts them into one template. Each part passes through
 * cutText with its own byte limit, and a cut part is followed by a note. repairExchange hands that
 * prompt to a driver made from the request's settings; repairedSource later reads the parsed
 * reply. The functions share no state, so everything they need comes in through their arguments.
 */
#include "check/cell_repair.h"

#include "utf8.h"

#include <algorithm>

#include <fmt/format.h>

namespace velnarod::check {
namespace {

std::string joined(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) {
        text += piece;
    }
    return text;
}

// The text gets a final line break when it lacks one, because the closing backticks only end the
// block on a line of their own. An empty text gets none: the break after the opening line already
// ends it.
std::string fenced(std::string_view kind, const std::string& text) {
    std::string block = fmt::format("```{}\n{}", kind, text);
    if (!block.ends_with('\n')) {
        block += '\n';
    }
    return block + "```\n";
}

// Said after a part that was cut, so that the model knows it sees only some.
std::string cutNote(std::string_view what) {
    return fmt::format("({} is cut to fit this request.)\n", what);
}

// The code cells before the failing one, nearest first to go in; the oldest
// that still fits is cut at its front, and anything older is left out.
std::string earlierCells(const notebook::Notebook& notebook, std::size_t index) {
    std::vector<std::string> blocks;
    std::size_t room = kRepairContextLimit;
    std::size_t left = 0;
    // The clamp covers an index past the end, where every cell counts as earlier. The test reads i
    // before lowering it, so the body starts at the cell just before the failing one and ends at
    // cell 0 without the unsigned counter wrapping.
    for (std::size_t i = std::min(index, notebook.Cells.size()); i-- > 0;) {
        const notebook::Cell& cell = notebook.Cells[i];
        if (cell.CellType != "code") {
            continue;
        }
        if (room == 0) {
            ++left;
            continue;
        }
        std::string source = joined(cell.Source);
        std::string note;
        if (source.size() > room) {
            source = cutText(source, room, true);
            // The note is glued behind its own block, so it still stands below the cell it speaks
            // of after the blocks are reversed.
            note = cutNote("The start of the cell above");
        }
        // Only source bytes count against the room; fences and notes come on top. With 32768 bytes
        // of room, a nearest cell of 30000 leaves 2768 for the end of the next one.
        room -= std::min(room, source.size());
        blocks.push_back(fenced("python", source) + note);
    }
    // Added last so that the reversal below puts it first, where the missing cells would have
    // stood.
    if (left > 0) {
        blocks.push_back(fmt::format("({} earlier code cells are left out.)\n", left));
    }
    std::reverse(blocks.begin(), blocks.end());
    std::string text;
    for (const std::string& block : blocks) {
        text += block + "\n";
    }
    return text.empty() ? "(none)\n\n" : text;
}

// The failing cell's source, its first kRepairCellLimit bytes.
std::string failingCell(const std::string& source) {
    const std::string kept = cutText(source, kRepairCellLimit, false);
    return fenced("python", kept) + (kept.size() < source.size() ? cutNote("The cell") : "");
}

// The error's name and value from the front, its trace from the end (where
// the failing line is), kRepairErrorLimit bytes in all.
std::string errorOf(const CellResult& failure) {
    // The head may take half the limit and the trace gets whatever is left: a head of 40 bytes
    // leaves 8152 of the 8192 for the trace.
    const std::string head = failure.errorText();
    std::string text = cutText(head, kRepairErrorLimit / 2, false);
    bool cut = text.size() < head.size();
    if (!failure.traceback.empty()) {
        const std::string trace = cutText(failure.traceback, kRepairErrorLimit - text.size(), true);
        cut = cut || trace.size() < failure.traceback.size();
        text += "\n" + trace;
    }
    return fenced("text", text) + (cut ? cutNote("The error") : "");
}

// The four placeholders are filled in order: earlier cells, failing cell, error, comment language.
// Braces inside the inserted sources are not read as placeholders, but a literal brace added to
// this template must be doubled.
constexpr std::string_view kRepairTemplate =
    "A cell of a Jupyter notebook fails when it runs. Write a corrected version of that cell.\n"
    "\n"
    "The code cells before it, in order:\n"
    "\n"
    "{}"
    "The failing cell:\n"
    "\n"
    "{}\n"
    "Its error:\n"
    "\n"
    "{}\n"
    "Requirements:\n"
    "1. Reply with exactly one fenced block that opens with three backticks followed by python "
    "and closes with three backticks; it replaces the failing cell as a whole.\n"
    "2. Keep what the cell is meant to do; change only what makes it fail. It may rely on what "
    "the cells before it define.\n"
    "3. Install a missing library with the %pip magic command inside the cell.\n"
    "4. Write code comments in {}.\n";

}  // namespace

std::string cutText(const std::string& text, std::size_t limit, bool keepEnd) {
    if (text.size() <= limit) {
        return text;
    }
    if (keepEnd) {
        std::size_t start = text.size() - limit;
        // A cut inside a character moves forward to the next one, so the result may be a few bytes
        // short of the limit but not over it.
        while (start < text.size() && isUtf8ContinuationByte(text[start])) {
            ++start;
        }
        return text.substr(start);
    }
    std::size_t end = limit;
    // text[end] is the first byte left out; while it continues a character, that character would
    // be split, so the cut moves back to its lead byte. For "aé" (3 bytes) and a limit of 2, end
    // goes from 2 to 1 and "a" remains.
    while (end > 0 && isUtf8ContinuationByte(text[end])) {
        --end;
    }
    return text.substr(0, end);
}

std::string buildRepairPrompt(const RepairRequest& request) {
    const std::size_t index = request.failure.index;
    const auto& cells = request.notebook.Cells;
    const std::string source = index < cells.size() ? joined(cells[index].Source) : std::string();
    return fmt::format(kRepairTemplate, earlierCells(request.notebook, index), failingCell(source),
                       errorOf(request.failure), ai::promptLanguageName(request.language));
}

Result<ai::ChatExchange> repairExchange(const RepairRequest& request) {
    auto driver = ai::NewDriver(request.provider, request.settings.APIKey, request.settings.APIBase,
                                request.settings.Model);
    if (!driver) {
        return std::unexpected(driver.error());
    }
    return driver->promptExchange(buildRepairPrompt(request));
}

std::optional<std::vector<std::string>> repairedSource(const ai::NotebookContent& content) {
    for (const ai::Cell& cell : content.Cells) {
        if (cell.CellType == "code") {
            return cell.Source;
        }
    }
    return std::nullopt;
}

}  // namespace velnarod::check
