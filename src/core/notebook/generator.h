#pragma once

// The in-memory Jupyter notebook (nbformat 4.5) and its writer.

#include "ai/notebook_content.h"
#include "error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace velnarod::notebook {

struct CodeMirrorMode {
    std::string Name = "ipython";
    std::int64_t Version = 3;
};

struct KernelSpec {
    std::string DisplayName = "Python 3";
    std::string Language = "python";
    std::string Name = "python3";
};

struct LanguageInfo {
    notebook::CodeMirrorMode CodeMirrorMode;
    std::string FileExtension = ".py";
    std::string Mimetype = "text/x-python";
    std::string Name = "python";
    std::string NBConvertExporter = "python";
    std::string PygmentsLexer = "ipython3";
    std::string Version = "3.10.0";
};

struct Metadata {
    notebook::KernelSpec KernelSpec;
    notebook::LanguageInfo LanguageInfo;
};

struct MetadataCell {};

// One result of running a code cell. Which fields are written depends on
// the output type, as nbformat wants them: "stream" has Name and Text;
// "display_data" Data and Metadata; "execute_result" ExecutionCount, Data and
// Metadata; "error" EName, EValue and Traceback. Any other type is written
// with Data alone, left out when empty.
struct Output {
    std::string OutputType;
    std::map<std::string, nlohmann::json> Data;
    nlohmann::json Metadata = nlohmann::json::object();
    std::string Name;  // "stdout" or "stderr"
    std::string Text;
    std::optional<std::int64_t> ExecutionCount;
    std::string EName;
    std::string EValue;
    std::vector<std::string> Traceback;
};

struct Cell {
    std::string CellType;  // "code" or "markdown"
    std::string Id;        // 8 lower-case hex digits, unique in the notebook
    MetadataCell Metadata;
    std::vector<std::string> Source;
    std::optional<std::int64_t> ExecutionCount;
    std::vector<Output> Outputs;
};

struct Notebook {
    std::int64_t NBFormat = 4;
    std::int64_t NBFormatMinor = 5;
    notebook::Metadata Metadata;
    std::vector<Cell> Cells;
};

// Builds one notebook (services::saveNotebook writes it).
class Generator {
public:
    void AddMarkdownCell(const std::string& text);
    void AddCodeCell(const std::string& text);
    // "# title", the description (when not empty), and the time of generation.
    void AddTitleCell(const std::string& title, const std::string& description);
    void AddCellsFromAIResponse(const ai::NotebookContent& content);
    // The same for blocks of a reply that are no longer needed.
    void AddReplyCells(std::vector<ai::Cell> cells);
    const Notebook& GetNotebook() const { return notebook; }

    // What a run of the code cell at `index` produced; a cell the run did not
    // reach gets no count and no outputs. Ignored for other cells.
    void SetCellOutputs(std::size_t index, std::optional<std::int64_t> executionCount,
                        std::vector<Output> outputs);
    // New source for the code cell at `index`; its old outputs go with the old code.
    void ReplaceCellSource(std::size_t index, std::vector<std::string> source);

private:
    friend std::unique_ptr<Generator> NewGenerator();
    friend std::unique_ptr<Generator> NewGenerator(Notebook notebook);
    Generator() = default;
    void appendCell(std::string type, std::vector<std::string> source);

    Notebook notebook;
    std::unordered_set<std::uint32_t> cellIds;  // of notebook's cells, for new ones to differ
};

std::unique_ptr<Generator> NewGenerator();
// A generator holding a notebook read back from its file, to be shown,
// checked and written again.
std::unique_ptr<Generator> NewGenerator(Notebook notebook);
Notebook createEmptyNotebook();

// Line pieces of a text, each but the last ending in its line feed; a final
// line feed is dropped, so it gives no empty last piece ("a\n" gives "a").
std::vector<std::string> linesDroppingFinalLineFeed(const std::string& text);
std::vector<std::string> splitLines(const std::string& text);

}  // namespace velnarod::notebook
