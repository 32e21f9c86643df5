#pragma once

// Some servers send the model's reasoning inside the answer itself, as a
// leading <think>…</think> block. The filter takes the answer as it arrives
// and hands the reasoning and the answer on apart, so that a draft code block
// in the model's thoughts never becomes a cell. Only a block at the start
// counts (after blanks): a later "<think>" is part of the answer.

#include <string>
#include <string_view>

namespace velnarod::ai {

class ThinkFilter {
public:
    struct Split {
        std::string reasoning;
        std::string answer;
    };

    // The next piece of the answer as the service sent it; gives what is now
    // known to be reasoning and what is answer. A piece of a tag that may be
    // completed by the next piece is held back until then.
    Split feed(std::string_view piece);
    // The answer has ended: what was held back goes where it belongs. A think
    // block that never closed is reasoning to its end.
    Split finish();

    // Whether the answer so far is inside a leading think block.
    bool thinking() const { return state_ == State::Thinking; }

private:
    enum class State { Start, Thinking, Answer };

    void takeStart(Split& out);
    void takeThinking(Split& out);
    std::string_view skipBlanksAfterThoughts(std::string_view text);

    State state_ = State::Start;
    bool afterThoughts_ = false;
    std::string held_;
};

}  // namespace velnarod::ai
