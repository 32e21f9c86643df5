/*
 * Splits a streamed answer into reasoning and answer with a state that only moves forward, from
 * Start through Thinking to Answer, or straight to Answer. Text not yet decided waits in held_;
 * once in Answer, pieces pass through without being held. Call feed() for each piece in order and
 * finish() once at the end. Nothing leads back to Start, so each answer needs its own filter.
 */
#include "ai/think_filter.h"

#include <algorithm>

namespace velnarod::ai {

namespace {

constexpr std::string_view kOpen = "<think>";
constexpr std::string_view kClose = "</think>";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// How many bytes at the end of `text` could begin `tag`.
std::size_t partialTagAtEnd(std::string_view text, std::string_view tag) {
    // Stops one byte short of the whole tag, which the caller has already searched for. The
    // longest match wins: for "x</th" and "</think>" it is 4.
    for (std::size_t n = std::min(text.size(), tag.size() - 1); n > 0; --n) {
        if (text.substr(text.size() - n) == tag.substr(0, n)) {
            return n;
        }
    }
    return 0;
}

}  // namespace

ThinkFilter::Split ThinkFilter::feed(std::string_view piece) {
    Split out;
    if (state_ == State::Answer) {
        out.answer.assign(skipBlanksAfterThoughts(piece));
        return out;
    }
    held_.append(piece);
    // Separate ifs, not a chain, let one piece pass through several states: "<think>a</think>b"
    // gives reasoning "a" and answer "b" in a single call.
    if (state_ == State::Start) {
        takeStart(out);
    }
    if (state_ == State::Thinking) {
        takeThinking(out);
    }
    if (state_ == State::Answer) {
        // The view points into held_, so it must be appended before held_ is cleared.
        out.answer += skipBlanksAfterThoughts(held_);
        held_.clear();
    }
    return out;
}

// The blank lines that set the answer apart from the thoughts are neither.
std::string_view ThinkFilter::skipBlanksAfterThoughts(std::string_view text) {
    if (!afterThoughts_) {
        return text;
    }
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    // Stays set while only blanks have come, so blanks spread over several pieces are skipped too.
    afterThoughts_ = first == text.end();
    return {first, text.end()};
}

void ThinkFilter::takeStart(Split&) {
    const auto first = std::find_if_not(held_.begin(), held_.end(), isBlank);
    const std::string_view rest(first, held_.end());
    if (rest.starts_with(kOpen)) {
        held_.erase(0, static_cast<std::size_t>(first - held_.begin()) + kOpen.size());
        state_ = State::Thinking;
    } else if (!kOpen.starts_with(rest)) {
        // held_ is left whole, so blanks before an ordinary answer are kept.
        state_ = State::Answer;  // the answer starts with something else
    }
    // else: blanks, or the beginning of the tag; wait for more
}

void ThinkFilter::takeThinking(Split& out) {
    const auto close = held_.find(kClose);
    if (close == std::string::npos) {
        const std::size_t keep = partialTagAtEnd(held_, kClose);
        out.reasoning.append(held_, 0, held_.size() - keep);
        held_.erase(0, held_.size() - keep);
        return;
    }
    out.reasoning.append(held_, 0, close);
    held_.erase(0, close + kClose.size());
    state_ = State::Answer;
    afterThoughts_ = true;
}

ThinkFilter::Split ThinkFilter::finish() {
    Split out;
    if (state_ == State::Thinking) {
        out.reasoning = std::move(held_);
    } else {
        out.answer = std::move(held_);
    }
    held_.clear();
    state_ = State::Answer;
    return out;
}

}  // namespace velnarod::ai
