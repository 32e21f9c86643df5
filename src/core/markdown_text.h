#pragma once

// What a screen reader should say for a Markdown label: its words, without
// the marks that only shape how it looks ("### Task" is read as "Task").

#include <string>
#include <string_view>

namespace velnarod {

// The plain text of a Markdown block: heading, quote and list marks, emphasis,
// code marks, fences and rules go; a link or image keeps its text; escaped
// characters stay as themselves. Lines are joined with single blanks.
std::string markdownPlainText(std::string_view markdown);

// Text that shows as itself inside a Markdown line, whatever it holds: every
// ASCII punctuation mark escaped with a backslash, line ends as blanks, and
// the leading blanks that would start a code block dropped. For what other
// programs write (pip's output), which must never turn into links, emphasis
// or markup.
std::string markdownLiteral(std::string_view text);

}  // namespace velnarod
