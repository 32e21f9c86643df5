#include "generation/notebook_summary.h"

#include "i18n/i18n.h"
#include "utf8.h"

#include <fmt/format.h>

namespace velnarod::generation {
namespace {

std::string typeLabel(const std::string& cellType) {
    if (cellType == "markdown") {
        return i18n::T("cell.type.markdown");
    }
    if (cellType == "code") {
        return i18n::T("cell.type.code");
    }
    return cellType;
}

}  // namespace

std::string sourceExcerpt(const std::vector<std::string>& source) {
    std::string text;
    for (const auto& line : source) {
        text += line;
        if (text.size() > kExcerptBytes) {
            break;  // nothing beyond this point is shown
        }
    }
    if (text.size() <= kExcerptBytes) {
        return text;
    }
    // A cut inside a multi-byte character would leave invalid UTF-8 in the
    // widget; move it back to that character's first byte.
    std::size_t cut = kExcerptBytes;
    while (cut > 0 && isUtf8ContinuationByte(text[cut])) {
        --cut;
    }
    return text.substr(0, cut) + "...";
}

std::string buildSummary(const notebook::Notebook& notebook, bool cutOff) {
    std::string summary = i18n::Tf("preview.cellsCount", notebook.Cells.size());
    int position = 0;
    for (const auto& cell : notebook.Cells) {
        summary += i18n::Tf("preview.cellItem", ++position, typeLabel(cell.CellType));
        if (!cell.Source.empty()) {
            summary += sourceExcerpt(cell.Source) + "\n\n";
        }
    }
    if (cutOff) {
        summary += i18n::T("preview.cutOff");
    }
    return summary;
}

std::string writingStatus(std::size_t cells, std::size_t textBytes, std::chrono::seconds elapsed) {
    const std::string size = fmt::format("{:.1f} KB", static_cast<double>(textBytes) / 1024);
    return i18n::Tf("status.writing", cells, size, elapsed.count());
}

}  // namespace velnarod::generation
