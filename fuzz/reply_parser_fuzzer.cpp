// The fence parser on any reply: every cell is code or markdown, its pieces
// end in line feeds but the last, and its text stands in the reply behind
// its opener, in the order the blocks open.

#include "ai/driver.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace velnarod;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    for (const ai::Cell& cell : ai::parseNotebookContent(reply)) {
        FUZZ_CHECK(cell.CellType == "code" || cell.CellType == "markdown");
        FUZZ_CHECK(!cell.Source.empty());
        std::string content;
        for (std::size_t i = 0; i < cell.Source.size(); ++i) {
            const std::string& piece = cell.Source[i];
            const bool last = i + 1 == cell.Source.size();
            FUZZ_CHECK(last || (!piece.empty() && piece.back() == '\n'));
            FUZZ_CHECK(piece.find('\n') == (last ? std::string::npos : piece.size() - 1));
            content += piece;
        }
        const std::string opener = cell.CellType == "code" ? "```python\n" : "```markdown\n";
        const std::size_t at = reply.find(opener + content + "```", from);
        FUZZ_CHECK(at != std::string::npos);
        FUZZ_CHECK(content.find("```") == std::string::npos);
        from = at + 1;
    }
    return 0;
}
