#include "line_splitter.h"

namespace velnarod::services {
namespace {

std::string_view withoutCarriageReturn(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

void LineSplitter::feed(std::string_view bytes, const Handler& onLine) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            pending_.append(bytes);
            while (pending_.size() >= limit_) {
                onLine(std::string_view(pending_).substr(0, limit_));
                pending_.erase(0, limit_);
            }
            return;
        }
        if (pending_.empty()) {
            onLine(withoutCarriageReturn(bytes.substr(0, lf)));
        } else {
            pending_.append(bytes.substr(0, lf));
            onLine(withoutCarriageReturn(pending_));
            pending_.clear();
        }
        bytes.remove_prefix(lf + 1);
    }
}

void LineSplitter::finish(const Handler& onLine) {
    if (!pending_.empty()) {
        onLine(withoutCarriageReturn(pending_));
        pending_.clear();
    }
}

}  // namespace velnarod::services
