#pragma once

// Letter case of ASCII text only. The C library's mappings follow the process
// locale, which the widget toolkit may switch (a Turkish "I" lower-cases to a
// dotless "ı"); keys, file endings and locale names must not change with it.

#include <string>
#include <string_view>

namespace velnarod {

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

// Equal when compared without regard to ASCII letter case.
bool asciiEqualFold(std::string_view a, std::string_view b);

// Whether the text holds an ASCII control character (a line break, a tab,
// DEL...), which no key or model id has.
bool hasAsciiControl(std::string_view text);

}  // namespace velnarod
