#pragma once

#include <string>
#include <vector>

namespace velnarod::platform {

// Joins a program path and its arguments into one Windows command line that
// the Microsoft C runtime (and CommandLineToArgvW) splits back into exactly
// these items: blanks, quotes and backslashes before a quote all survive.
// Plain text logic, kept portable so that it is tested everywhere.
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

// One argument quoted by those rules (unchanged when it needs no quoting).
std::string quoteWindowsArgument(const std::string& arg);

}  // namespace velnarod::platform
