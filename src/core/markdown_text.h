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

}  // namespace velnarod
