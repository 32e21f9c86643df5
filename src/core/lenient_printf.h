#pragma once

#include <string>
#include <string_view>

#include <fmt/printf.h>

namespace velnarod {

// printf-style formatting that never throws. A conversion without an argument
// stays as written ("%s"), a surplus argument is ignored, and an argument of
// the wrong kind is printed in its ordinary form.
std::string formatLenient(std::string_view format, fmt::printf_args args);

}  // namespace velnarod
