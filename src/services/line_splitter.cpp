/*
 * Rebuilds lines from byte pieces that may be cut anywhere. feed() passes a line straight from its
 * input when nothing is held; otherwise keep() gathers it in pending_, and hand() delivers it and
 * resets. finish() must follow the last piece, or an unended line is lost.
 */
#include "line_splitter.h"

#include "utf8.h"

namespace velnarod::services {
namespace {

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

void LineSplitter::keep(std::string_view piece) {
    if (skipping_) {
        return;
    }
    if (pending_.size() + piece.size() <= limit_) {
        pending_.append(piece);
        return;
    }
    // piece[end] is the first byte left out. With limit 5, "abc" held and the 3 bytes of "dé"
    // coming, end goes from 2 to 1 and only "d" is added.
    std::size_t end = limit_ - pending_.size();
    while (end > 0 && isUtf8ContinuationByte(piece[end])) {
        --end;
    }
    pending_.append(piece.substr(0, end));
    skipping_ = true;
}

void LineSplitter::hand(const Handler& onLine) {
    // A cut line's last byte is not its end, so a '\r' there stays.
    onLine(skipping_ ? std::string_view(pending_) : withoutCarriageReturn(pending_));
    pending_.clear();
    skipping_ = false;
}

void LineSplitter::feed(std::string_view bytes, const Handler& onLine) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            keep(bytes);
            return;
        }
        if (pending_.empty() && !skipping_ && lf <= limit_) {
            onLine(withoutCarriageReturn(bytes.substr(0, lf)));
        } else {
            keep(bytes.substr(0, lf));
            hand(onLine);
        }
        bytes.remove_prefix(lf + 1);
    }
}

void LineSplitter::finish(const Handler& onLine) {
    if (!pending_.empty() || skipping_) {
        hand(onLine);
    }
}

}  // namespace velnarod::services
