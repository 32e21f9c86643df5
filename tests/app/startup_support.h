#pragma once

// Shared by the tests that run the start-up sequence in child processes.

#include <string>
#include <vector>

namespace velnarod::test {

// The child's standard error split into lines; log lines lose their
// "2026/12/15 14:07:09 " prefix, other lines (a child's child) stay as they are.
std::vector<std::string> messagesOf(const std::string& err);

// True when the fixed system font folders already hold a font that discovery
// would choose, so that a test's own font folder cannot decide the outcome.
bool systemFontsQualify();

}  // namespace velnarod::test
