/*
 * Writes the texts shown for a notebook: its summary, in parts that can be extended as cells
 * arrive, and the status lines while a reply is under way. summaryItems lists cells up to
 * kSummaryCells, taking each excerpt from sourceExcerpt, and summaryEnd counts the rest. The
 * wording comes from i18n keys; the numbers, labels and excerpts are filled in here.
 */
#include "generation/notebook_summary.h"

#include "i18n/i18n.h"
#include "utf8.h"

#include <algorithm>

#include <fmt/format.h>

namespace velnarod::generation {
namespace {

// A type other than these two is shown by its own name.
std::string typeLabel(const std::string& cellType) {
    if (cellType == "markdown") {
        return i18n::T("cell.type.markdown");
    }
    if (cellType == "code") {
        return i18n::T("cell.type.code");
    }
    return cellType;
}

// Counts 1024 bytes to the KB: 1536 gives "1.5 KB".
std::string kilobytes(std::size_t bytes) {
    return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024);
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
    // text is longer than cut here, so text[cut] exists. With a three-byte character at offsets 99
    // to 101, cut moves from 100 to 99 and 99 bytes are kept.
    while (cut > 0 && isUtf8ContinuationByte(text[cut])) {
        --cut;
    }
    return text.substr(0, cut) + "...";
}

std::string summaryHead(std::size_t cells) {
    return i18n::Tf("preview.cellsCount", cells);
}

std::string summaryItems(const notebook::Notebook& notebook, std::size_t from) {
    std::string items;
    const std::size_t listed = std::min(notebook.Cells.size(), kSummaryCells);
    // With 600 cells and from at 498 this adds items 499 and 500; from at 500 or above adds
    // nothing.
    for (std::size_t i = from; i < listed; ++i) {
        const notebook::Cell& cell = notebook.Cells[i];
        items += i18n::Tf("preview.cellItem", i + 1, typeLabel(cell.CellType));
        if (!cell.Source.empty()) {
            items += sourceExcerpt(cell.Source) + "\n\n";
        }
    }
    return items;
}

std::string summaryEnd(std::size_t cells, bool cutOff) {
    std::string end;
    // 512 cells give a count of 12; exactly 500 give no line.
    if (cells > kSummaryCells) {
        end += i18n::Tf("preview.moreCells", cells - kSummaryCells);
    }
    if (cutOff) {
        end += i18n::T("preview.cutOff");
    }
    return end;
}

std::string buildSummary(const notebook::Notebook& notebook, bool cutOff) {
    const std::size_t cells = notebook.Cells.size();
    return summaryHead(cells) + summaryItems(notebook) + summaryEnd(cells, cutOff);
}

std::string writingStatus(std::size_t cells, std::size_t textBytes, std::chrono::seconds elapsed) {
    return i18n::Tf("status.writing", cells, kilobytes(textBytes), elapsed.count());
}

// The time is the first argument here but the last in writingStatus, so the two texts'
// placeholders differ in order.
std::string thinkingStatus(std::size_t reasoningBytes, std::chrono::seconds elapsed) {
    return i18n::Tf("status.thinking", elapsed.count(), kilobytes(reasoningBytes));
}

}  // namespace velnarod::generation
