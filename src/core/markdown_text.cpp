/*
 * Turns Markdown into plain words and, in the other direction, escapes plain text for use inside
 * Markdown. markdownPlainText works line by line and carries only the fence state from one line to
 * the next. Fenced lines go in unchanged, rule lines vanish, and other lines lose their opening
 * marks before their inline marks. Everything ends in appendWords, which folds blanks as it
 * collects, so the earlier steps may leave stray ones behind.
 */
#include "markdown_text.h"

#include <cstddef>

namespace velnarod {
namespace {

// The carriage return counts as blank because lines are cut at '\n' alone, which leaves it at the
// end of each line of a CRLF text.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Bytes from 0x80 up are parts of UTF-8 characters and count as letters, so an underscore between
// two accented letters is kept like one in snake_case.
bool isWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A line of three or more of one of the characters, blanks allowed between:
// a rule or a heading underline, neither of which is read.
bool isRuleLine(std::string_view line) {
    // Each mark gets its own pass, so "- - -" is a rule but "-*-" is not. The count goes back to
    // zero on a foreign character, or "---x" would still pass with its three dashes.
    for (const char mark : {'-', '*', '_', '='}) {
        std::size_t count = 0;
        for (const char c : line) {
            if (c == mark) {
                ++count;
            } else if (!isBlank(c)) {
                count = 0;
                break;
            }
        }
        if (count >= 3) {
            return true;
        }
    }
    return false;
}

std::string_view stripHeading(std::string_view line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') {
        ++hashes;
    }
    // One to six hashes followed by a blank or the line's end make a heading; "#tag" and seven
    // hashes come back unchanged.
    if (hashes == 0 || hashes > 6 || (hashes < line.size() && !isBlank(line[hashes]))) {
        return line;
    }
    // Trailing blanks go first because they would hide the closing marks from the loop: "## Task
    // ## " becomes "Task".
    line = trimRight(line.substr(hashes));
    while (!line.empty() && line.back() == '#') {  // closing marks
        line.remove_suffix(1);
    }
    return trimLeft(trimRight(line));
}

std::string_view stripListMark(std::string_view line) {
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') &&
        isBlank(line[1])) {
        return trimLeft(line.substr(2));
    }
    std::size_t digits = 0;
    while (digits < line.size() && digits < 9 && line[digits] >= '0' && line[digits] <= '9') {
        ++digits;
    }
    // "12) Save" has two digits, a mark and a blank, and gives "Save". "3.10" stays whole because
    // a digit follows the dot.
    if (digits > 0 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') &&
        isBlank(line[digits + 1])) {
        return trimLeft(line.substr(digits + 2));
    }
    return line;
}

// The marks that open a line: quotes, then a heading or a list item.
std::string_view stripLineMarks(std::string_view line) {
    line = trimLeft(line);
    while (!line.empty() && line.front() == '>') {
        line = trimLeft(line.substr(1));
    }
    // The heading mark has to go first for a number behind it to be seen: "# 1. Intro" becomes "1.
    // Intro" and then "Intro".
    return stripListMark(stripHeading(line));
}

// "[text](target)" gives "text" and the position after ")"; anything else
// gives nothing.
bool linkText(std::string_view s, std::size_t open, std::string_view& text, std::size_t& next) {
    const std::size_t close = s.find(']', open);
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != '(') {
        return false;
    }
    int depth = 0;  // a target may hold balanced parentheses
    // The scan starts on the opening parenthesis itself, so depth is 1 after the first step. In
    // "[a](b(c))" it rises to 2, falls to 1 at the inner ")" and reaches 0 at the last one, which
    // puts next at 9.
    for (std::size_t i = close + 1; i < s.size(); ++i) {
        depth += s[i] == '(' ? 1 : s[i] == ')' ? -1 : 0;
        if (depth == 0) {
            text = s.substr(open + 1, close - open - 1);
            next = i + 1;
            return true;
        }
    }
    return false;
}

// A star with blanks (or the line's ends) on both sides is a sign, not a mark.
bool isLoneStar(std::string_view s, std::size_t i) {
    return (i == 0 || isBlank(s[i - 1])) && (i + 1 == s.size() || isBlank(s[i + 1]));
}

std::string stripInline(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        std::string_view text;
        std::size_t next = 0;
        // Escapes are tested before any mark, so "\*" yields a plain star. A backslash before a
        // letter, digit or blank is no escape and stays, as in "C:\dir".
        if (c == '\\' && i + 1 < s.size() && !isWordChar(s[i + 1]) && !isBlank(s[i + 1])) {
            out += s[++i];
        } else if (c == '!' && i + 1 < s.size() && s[i + 1] == '[' &&
                   linkText(s, i + 1, text, next)) {
            // Link and image texts can hold marks of their own, hence the recursion. The index is
            // set to next - 1 because the loop's increment adds the missing one.
            out += stripInline(text);
            i = next - 1;
        } else if (c == '[' && linkText(s, i, text, next)) {
            out += stripInline(text);
            i = next - 1;
        } else if ((c == '*' && !isLoneStar(s, i)) || c == '`' ||
                   (c == '~' && i + 1 < s.size() && s[i + 1] == '~')) {
            // Skips the second tilde of "~~"; a single tilde never gets here and is printed.
            i += c == '~' ? 1 : 0;
        } else if (c == '_' &&
                   !(i > 0 && isWordChar(s[i - 1]) && i + 1 < s.size() && isWordChar(s[i + 1]))) {
            // Emphasis; an underscore inside a word (snake_case) is part of it.
        } else {
            out += c;
        }
    }
    return out;
}

void appendWords(std::string& out, std::string_view text) {
    for (const char c : text) {
        const bool blank = isBlank(c) || c == '\n';
        // Looking at the end of out, not of text, folds blanks across calls too, and an empty out
        // takes no leading blank.
        if (blank && (out.empty() || out.back() == ' ')) {
            continue;
        }
        out += blank ? ' ' : c;
    }
}

}  // namespace

std::string markdownPlainText(std::string_view markdown) {
    std::string out;
    bool inFence = false;
    while (!markdown.empty()) {
        const std::size_t end = markdown.find('\n');
        const std::string_view raw = markdown.substr(0, end);
        // The last line may lack a line feed. Adding 1 to npos would wrap to 0, remove nothing and
        // loop forever.
        markdown.remove_prefix(end == std::string_view::npos ? markdown.size() : end + 1);
        const std::string_view line = trimLeft(raw);
        if (line.starts_with("```") || line.starts_with("~~~")) {
            inFence = !inFence;
            continue;
        }
        if (inFence) {
            appendWords(out, raw);  // code is read as written
        } else if (!isRuleLine(line)) {
            appendWords(out, stripInline(stripLineMarks(line)));
        }
        // Stands for the line break; after an empty or dropped line it folds into the blank
        // already there.
        appendWords(out, " ");
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string markdownLiteral(std::string_view text) {
    constexpr std::string_view kMarks = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    const std::size_t start = text.find_first_not_of(" \t");
    // Text of nothing but blanks has no start, so all of it is removed and the result is empty.
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    std::string literal;
    literal.reserve(text.size());
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            literal += ' ';
            continue;
        }
        // Markdown lets a backslash precede any ASCII punctuation, so escaping them all needs no
        // knowledge of context: "a_b" becomes "a\_b", which stripInline turns back into "a_b".
        if (kMarks.find(c) != std::string_view::npos) {
            literal += '\\';
        }
        literal += c;
    }
    return literal;
}

}  // namespace velnarod
