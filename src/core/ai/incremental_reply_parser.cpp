#include "ai/incremental_reply_parser.h"

#include "ai/driver.h"

#include <algorithm>
#include <limits>

namespace velnarod::ai {

namespace {

constexpr std::string_view kFence = "```";

// Where a search for `needle` that found nothing in `text` goes on once the
// text is longer: only the last bytes may still begin a match.
std::size_t resumeAt(std::size_t from, std::string_view text, std::string_view needle) {
    if (text.size() < needle.size()) {
        return from;
    }
    return std::max(from, text.size() - needle.size() + 1);
}

}  // namespace

IncrementalReplyParser::Finder::Finder(std::string_view word, std::string cellType)
    : opener_(std::string(kFence) + std::string(word) + "\n"), cellType_(std::move(cellType)) {}

void IncrementalReplyParser::Finder::advance(std::string_view text, std::deque<Found>& found) {
    while (true) {
        if (!open_) {
            const std::size_t start = text.find(opener_, scan_);
            if (start == std::string_view::npos) {
                scan_ = resumeAt(scan_, text, opener_);
                return;
            }
            open_ = start;
            closeScan_ = start + opener_.size();
        }
        const std::size_t close = text.find(kFence, closeScan_);
        if (close == std::string_view::npos) {
            closeScan_ = resumeAt(closeScan_, text, kFence);
            return;
        }
        const std::size_t contentStart = *open_ + opener_.size();
        found.emplace_back(*open_, Cell{cellType_, splitAfterLineFeeds(std::string(text.substr(
                                                       contentStart, close - contentStart)))});
        scan_ = close + kFence.size();
        open_.reset();
    }
}

void IncrementalReplyParser::advance(std::string_view textSoFar) {
    code_.advance(textSoFar, codeFound_);
    markdown_.advance(textSoFar, markdownFound_);
    release(std::min(code_.frontier(), markdown_.frontier()));
}

void IncrementalReplyParser::finish(std::string_view text) {
    code_.advance(text, codeFound_);
    markdown_.advance(text, markdownFound_);
    // An opener without its fence gives nothing, so every block found is final.
    release(std::numeric_limits<std::size_t>::max());
}

// Merges the two kinds by the offsets at which their blocks open.
void IncrementalReplyParser::release(std::size_t before) {
    while (true) {
        std::deque<Found>* next = nullptr;
        for (std::deque<Found>* kind : {&codeFound_, &markdownFound_}) {
            if (!kind->empty() && kind->front().first < before &&
                (next == nullptr || kind->front().first < next->front().first)) {
                next = kind;
            }
        }
        if (next == nullptr) {
            return;
        }
        ready_.push_back(std::move(next->front().second));
        next->pop_front();
    }
}

std::vector<Cell> IncrementalReplyParser::take() {
    return std::exchange(ready_, {});
}

}  // namespace velnarod::ai
