/*
 * Reads the bytes of a notebook file into a Notebook. parseNotebook checks the format and the cell
 * list, then has readCell convert the cells in order. A cell without a type or a usable source
 * fails the whole read, while odd or absent output fields fall back to empty values. Ids are
 * settled last, when all cells are known. Notebook and cell metadata and the minor version are not
 * taken from the file, so the defaults of the structures apply.
 */
#include "notebook/notebook_reader.h"

#include "json_member.h"
#include "notebook/cell_id.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velnarod::notebook {
namespace {

using Json = nlohmann::json;

// nbformat's "multiline string": one string, or a list of strings to join.
std::optional<std::string> multiline(const Json& value) {
    // The list ["a\n", "b"] gives "a\nb". A single piece that is not a string voids the whole
    // value, so no partly joined text is returned.
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::string joined;
    for (const Json& piece : value) {
        if (!piece.is_string()) {
            return std::nullopt;
        }
        joined += piece.get_ref<const std::string&>();
    }
    return joined;
}

std::optional<std::int64_t> count(const Json& object) {
    const auto it = object.find("execution_count");
    // A null, as in a cell that was never run, counts as unset, and so does a number written with
    // a fraction.
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    return it->get<std::int64_t>();
}

std::string text(const Json& object, const char* name) {
    const auto it = object.find(name);
    // An absent member and one of the wrong kind both give an empty string, so readOutput can ask
    // for every field whatever the output type.
    return it == object.end() ? std::string() : multiline(*it).value_or(std::string());
}

Output readOutput(const Json& value) {
    Output out;
    out.OutputType = stringMember(value, "output_type").value_or(std::string());
    out.Name = text(value, "name");
    out.Text = text(value, "text");
    out.EName = text(value, "ename");
    out.EValue = text(value, "evalue");
    out.ExecutionCount = count(value);
    if (const auto trace = value.find("traceback"); trace != value.end() && trace->is_array()) {
        for (const Json& line : *trace) {
            // A piece that is not a string is kept as its JSON text, so the traceback loses no
            // entries.
            out.Traceback.push_back(line.is_string() ? line.get<std::string>() : line.dump());
        }
    }
    if (const auto data = value.find("data"); data != value.end() && data->is_object()) {
        for (const auto& [mime, payload] : data->items()) {
            out.Data[mime] = payload;
        }
    }
    // Without a metadata object in the file, the empty object that Output starts with stays.
    if (const auto meta = value.find("metadata"); meta != value.end() && meta->is_object()) {
        out.Metadata = *meta;
    }
    return out;
}

// A source as the lines nbformat keeps: each ends in its line feed, the last
// may not. A list is kept as the file has it.
std::optional<std::vector<std::string>> sourceLines(const Json& value) {
    if (value.is_array()) {
        std::vector<std::string> lines;
        for (const Json& piece : value) {
            if (!piece.is_string()) {
                return std::nullopt;
            }
            lines.push_back(piece.get<std::string>());
        }
        return lines;
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    const auto& whole = value.get_ref<const std::string&>();
    for (std::size_t start = 0; start < whole.size();) {
        // For "a\nb" the first round ends at 2 and gives "a\n". The second finds no line feed, so
        // npos is cut down to the last index, 2, and the end becomes 3, giving "b". The loop runs
        // only for text that is not empty, so size() - 1 cannot wrap.
        const std::size_t end = std::min(whole.find('\n', start), whole.size() - 1) + 1;
        lines.push_back(whole.substr(start, end - start));
        start = end;
    }
    return lines;
}

Result<Cell> readCell(const Json& value, std::size_t index) {
    auto bad = [&](const char* what) {
        // Cells are counted from 1 in messages, so index 0 is reported as "cell 1".
        return fail(ErrorKind::InvalidReply, fmt::format("cell {}: {}", index + 1, what));
    };
    if (!value.is_object()) {
        return bad("not an object");
    }
    Cell cell;
    cell.CellType = stringMember(value, "cell_type").value_or(std::string());
    if (cell.CellType.empty()) {
        return bad("no cell_type");
    }
    const auto source = value.find("source");
    // An empty string is a valid source and gives no lines; an absent or malformed one leaves
    // lines unset and is refused.
    auto lines = source == value.end() ? std::nullopt : sourceLines(*source);
    if (!lines) {
        return bad("no source");
    }
    cell.Source = std::move(*lines);
    // A missing id is not an error: it stays empty here and giveUniqueIds fills it in.
    cell.Id = stringMember(value, "id").value_or(std::string());
    cell.ExecutionCount = count(value);
    if (const auto outputs = value.find("outputs"); outputs != value.end() && outputs->is_array()) {
        for (const Json& output : *outputs) {
            // Entries that are not objects are skipped, since readOutput looks up members by name.
            if (output.is_object()) {
                cell.Outputs.push_back(readOutput(output));
            }
        }
    }
    return cell;
}

// nbformat 4.5 wants every cell to have an id unique in the notebook; older
// files have none, and a copied cell may repeat one.
void giveUniqueIds(std::vector<Cell>& cells) {
    // Two sets are needed because an id may be any string, such as "intro". The first compares
    // whole ids to find repeats; the second holds the values newCellId has to avoid.
    std::unordered_set<std::string> seen;
    std::unordered_set<std::uint32_t> values;
    std::vector<Cell*> renamed;
    for (Cell& cell : cells) {
        if (cell.Id.empty() || !seen.insert(cell.Id).second) {
            // The first cell with an id keeps it and a later repeat is renamed. The pointers stay
            // valid because the vector does not grow in this function.
            renamed.push_back(&cell);
        } else if (const auto value = cellIdValue(cell.Id)) {
            values.insert(*value);
        }
    }
    // New ids are made only after every kept one is recorded; made in the first loop, one could
    // match the id of a cell further on.
    for (Cell* cell : renamed) {
        cell->Id = newCellId(values);
    }
}

}  // namespace

Result<Notebook> parseNotebook(std::string_view bytes) {
    const Json doc = parseLenientJson(bytes);
    // The object test must come first, as value() throws on anything else. A missing nbformat is
    // read as null, which differs from 4 and is refused too.
    if (!doc.is_object() || doc.value("nbformat", Json()) != 4) {
        return fail(ErrorKind::InvalidReply, "not an nbformat 4 notebook");
    }
    const auto cells = doc.find("cells");
    if (cells == doc.end() || !cells->is_array()) {
        return fail(ErrorKind::InvalidReply, "the notebook has no cells list");
    }
    Notebook notebook;
    for (std::size_t i = 0; i < cells->size(); ++i) {
        auto cell = readCell((*cells)[i], i);
        if (!cell) {
            return std::unexpected(cell.error());
        }
        notebook.Cells.push_back(std::move(*cell));
    }
    giveUniqueIds(notebook.Cells);
    return notebook;
}

}  // namespace velnarod::notebook
