#pragma once

#include "multi_line_entry.h"

#include <cstddef>

#include <QString>

namespace velnarod::gui {

// The workbench's summary box. While a reply arrives the summary grows: each
// change rewrites its count line and its end and appends the items of the new
// cells, so that a long reply costs the window no more per cell than a short
// one, and the view stays where the user scrolled it.
class SummaryEntry : public MultiLineEntry {
    Q_OBJECT

public:
    explicit SummaryEntry(QWidget* parent = nullptr);

    // Empties the box for a summary that grows.
    void startGrowing();
    // The summary (generation::buildSummary) of a notebook of `cells` cells
    // whose items from cellsShown() on are `newItems`
    // (generation::summaryItems); after a whole text was shown, it starts
    // again from the first cell.
    void grow(std::size_t cells, const QString& newItems, bool cutOff = false);
    // The cells that the growing summary shown counts (0 when none grows).
    std::size_t cellsShown() const { return growing_ ? cells_ : 0; }
    // A whole text, replacing what grows.
    void showText(const QString& text);

private:
    bool growing_ = false;
    std::size_t cells_ = 0;
    int endLength_ = 0;  // characters of the summary's end (generation::summaryEnd)
};

}  // namespace velnarod::gui
