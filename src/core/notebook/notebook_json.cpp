/*
 * Converts the notebook structures to JSON and writes the document as text. Both forms of
 * marshalNotebook go through writeNotebook, which sets up the document around an empty cell list
 * and lets json::write ask for the cells by index. Each cell passes through MarshalJSON, and a
 * code cell's outputs through marshalOutput. A number that JSON cannot express fails its output,
 * then its cell, then the whole write.
 */
#include "notebook/notebook_json.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace velnarod::notebook {
namespace {

// JSON has no spelling for NaN or the infinities; refusing them beats
// writing a file no reader can open.
Status checkNumbers(const nlohmann::json& value) {
    // Only floating-point values can be NaN or infinite, so integers pass. Arrays and objects are
    // searched to any depth, and the first bad value ends the search.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        return fail(fmt::format("unsupported value: {}", value.get<double>()));
    }
    if (value.is_structured()) {
        for (const auto& element : value) {
            if (auto checked = checkNumbers(element); !checked) {
                return checked;
            }
        }
    }
    return {};
}

json::Value metadataJson(const Metadata& m) {
    const KernelSpec& k = m.KernelSpec;
    const LanguageInfo& l = m.LanguageInfo;
    json::Value kernelspec = {
        {"display_name", k.DisplayName}, {"language", k.Language}, {"name", k.Name}};
    json::Value codemirror = {{"name", l.CodeMirrorMode.Name},
                              {"version", l.CodeMirrorMode.Version}};
    json::Value languageInfo = {{"codemirror_mode", std::move(codemirror)},
                                {"file_extension", l.FileExtension},
                                {"mimetype", l.Mimetype},
                                {"name", l.Name},
                                {"nbconvert_exporter", l.NBConvertExporter},
                                {"pygments_lexer", l.PygmentsLexer},
                                {"version", l.Version}};
    return {{"kernelspec", std::move(kernelspec)}, {"language_info", std::move(languageInfo)}};
}

}  // namespace

Result<json::Value> marshalOutput(const Output& output) {
    json::Value out = json::Value::object();
    out["output_type"] = output.OutputType;
    const std::string& type = output.OutputType;
    // The type alone decides which fields are written; those filled in for another type are
    // ignored. Stream and error outputs are finished here and below, before any data is looked at.
    if (type == "stream") {
        out["name"] = output.Name;
        out["text"] = output.Text;
        return out;
    }
    if (type == "error") {
        out["ename"] = output.EName;
        out["evalue"] = output.EValue;
        out["traceback"] = output.Traceback;
        return out;
    }
    const bool rich = type == "display_data" || type == "execute_result";
    if (type == "execute_result") {
        // An unset count is written as null, so the member is present in every execute_result.
        out["execution_count"] =
            output.ExecutionCount ? json::Value(*output.ExecutionCount) : json::Value(nullptr);
    }
    // The two rich types carry on with empty Data and get "data" as an empty object; other types
    // end with output_type alone.
    if (output.Data.empty() && !rich) {
        return out;
    }
    json::Value data = json::Value::object();
    for (const auto& [mime, value] : output.Data) {
        if (auto checked = checkNumbers(value); !checked) {
            return std::unexpected(checked.error());
        }
        data[mime] = json::Value(value);
    }
    out["data"] = std::move(data);
    if (rich) {
        if (auto checked = checkNumbers(output.Metadata); !checked) {
            return std::unexpected(checked.error());
        }
        // Metadata that is not an object, such as null or a list, is replaced by an empty object.
        out["metadata"] =
            output.Metadata.is_object() ? json::Value(output.Metadata) : json::Value::object();
    }
    return out;
}

Result<json::Value> MarshalJSON(const Cell& cell) {
    json::Value out = json::Value::object();
    out["cell_type"] = cell.CellType;
    out["id"] = cell.Id;
    out["metadata"] = json::Value::object();
    out["source"] = cell.Source;
    // Returning here keeps execution_count and outputs off every cell that is not code, even if
    // the structure has them filled in.
    if (cell.CellType != "code") {
        return out;
    }
    out["execution_count"] =
        cell.ExecutionCount ? json::Value(*cell.ExecutionCount) : json::Value(nullptr);
    json::Value outputs = json::Value::array();
    for (const Output& output : cell.Outputs) {
        auto marshalled = marshalOutput(output);
        if (!marshalled) {
            return marshalled;
        }
        outputs.push_back(std::move(*marshalled));
    }
    out["outputs"] = std::move(outputs);
    return out;
}

namespace {

// Generous: room that is never written to costs no memory, a text that
// outgrows its room is copied. Outputs are not counted; a checked notebook's
// file grows past the hint as any string does.
std::size_t sizeHint(const Notebook& notebook) {
    // A notebook with one cell of a single 40-character line gives 4096 + 256 + 96 = 4448 bytes.
    // The hint affects only how the text grows, not what it contains.
    std::size_t bytes = 4096;
    for (const Cell& cell : notebook.Cells) {
        bytes += 256;  // the members' names, the id, the indentation
        for (const std::string& line : cell.Source) {
            bytes += 2 * line.size() + 16;  // escapes, quotes, the indentation
        }
    }
    return bytes;
}

// The cells are made one at a time as they are written: a notebook of many
// thousand cells would otherwise be held twice over, once as JSON values.
Result<std::string> writeNotebook(const Notebook& notebook, std::size_t hint, std::size_t partBytes,
                                  const std::function<void(std::string&)>& part) {
    json::Value doc = json::Value::object();
    doc["nbformat"] = notebook.NBFormat;
    doc["nbformat_minor"] = notebook.NBFormatMinor;
    doc["metadata"] = metadataJson(notebook.Metadata);
    doc["cells"] = json::Value::array();
    // The callback has to return a value and cannot report an error, so the first failure is kept
    // here. Cells after it become null without being converted, and the text is given up once
    // json::write returns.
    std::optional<Error> failed;
    const auto cell = [&](std::size_t i) {
        auto marshalled = failed ? json::Value() : MarshalJSON(notebook.Cells[i]);
        if (!marshalled) {
            failed = std::move(marshalled.error());
            return json::Value();
        }
        return std::move(*marshalled);
    };
    // The cell list in doc is only a placeholder: its address tells the writer where the cells
    // belong, and the count and callback supply them. The callback refers to locals of this
    // function, so it must not outlive the call.
    std::string out =
        json::write(doc, {&doc["cells"], notebook.Cells.size(), cell, hint, partBytes, part});
    // With parts in use, some text may already have been handed out by now, so a caller that gets
    // an error must discard the parts it received.
    if (failed) {
        return std::unexpected(std::move(*failed));
    }
    return out;
}

}  // namespace

Result<std::string> marshalNotebook(const Notebook& notebook) {
    // No part size and an empty callback: the whole text comes back as the result.
    return writeNotebook(notebook, sizeHint(notebook), 0, {});
}

Status marshalNotebook(const Notebook& notebook, std::size_t partBytes,
                       const std::function<void(std::string& part)>& part) {
    // Room for a part and the cell that ends it.
    auto last = writeNotebook(notebook, partBytes + partBytes / 4, partBytes, part);
    if (!last) {
        return std::unexpected(std::move(last.error()));
    }
    // The writer returns the text left after the last full part, so it is passed on here; after a
    // failure this step is not reached.
    part(*last);
    return {};
}

}  // namespace velnarod::notebook
