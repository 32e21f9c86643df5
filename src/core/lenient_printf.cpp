#include "lenient_printf.h"

namespace velnarod {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// Where the flags, width, precision and length of the conversion that starts
// with the '%' at `at` end.
std::size_t specEnd(std::string_view f, std::size_t at) {
    std::size_t i = at + 1;
    const auto skip = [&](auto accept) {
        while (i < f.size() && accept(f[i])) {
            ++i;
        }
    };
    skip([](char c) { return isDigit(c) || c == '$'; });
    skip([](char c) { return isOneOf(c, "-+ #0*"); });
    skip([](char c) { return isDigit(c) || c == '*' || c == '.'; });
    skip([](char c) { return isOneOf(c, "hlLqjzt"); });
    return i;
}

// Length of the conversion that starts with the '%' at `at`, or 0 when the
// text there is no complete conversion.
std::size_t conversionLength(std::string_view f, std::size_t at) {
    const std::size_t i = specEnd(f, at);
    if (i >= f.size() || (!isLetter(f[i]) && f[i] != '%')) {
        return 0;
    }
    return i + 1 - at;
}

// A width or precision of more than three digits, or one taken from an
// argument ("*"), could ask for gigabytes of padding: such a conversion is
// left as written instead.
bool unboundedWidth(std::string_view spec) {
    if (spec.find('*') != std::string_view::npos) {
        return true;
    }
    std::size_t run = 0;
    for (const char c : spec) {
        run = isDigit(c) ? run + 1 : 0;
        if (run > 3) {
            return true;
        }
    }
    return false;
}

// Whatever character ends it: fmt also reads some that are no conversion of
// ours (such as '?', its debug form) and would pad to the width all the same.
bool anyUnboundedWidth(std::string_view f) {
    for (std::size_t i = f.find('%'); i != std::string_view::npos; i = f.find('%', i + 1)) {
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        if (unboundedWidth(f.substr(i, specEnd(f, i) - i))) {
            return true;
        }
    }
    return false;
}

// One conversion with the next argument; `next` moves on only when one is used.
std::string formatOne(std::string_view spec, fmt::printf_args args, int& next) {
    if (spec == "%%") {
        return "%";
    }
    // Positional and starred conversions take arguments out of turn; leave
    // them as written rather than guess.
    if (spec.find('$') != std::string_view::npos || unboundedWidth(spec)) {
        return std::string(spec);
    }
    const auto arg = args.get(next);
    if (!arg) {
        return std::string(spec);
    }
    ++next;
    const fmt::printf_args one(&arg, 1);
    // fmt refuses a conversion that does not fit the argument's kind ("%s"
    // for a number); the first that fits gives the argument's ordinary form.
    for (const std::string_view attempt : {spec, std::string_view("%s"), std::string_view("%d"),
                                           std::string_view("%g"), std::string_view("%p")}) {
        try {
            return fmt::vsprintf(fmt::string_view(attempt.data(), attempt.size()), one);
        } catch (const fmt::format_error&) {
        }
    }
    return std::string(spec);
}

std::string formatPiecewise(std::string_view f, fmt::printf_args args) {
    std::string out;
    int next = 0;
    for (std::size_t i = 0; i < f.size();) {
        const std::size_t len = f[i] == '%' ? conversionLength(f, i) : 0;
        if (len == 0) {
            out.push_back(f[i++]);
            continue;
        }
        out += formatOne(f.substr(i, len), args, next);
        i += len;
    }
    return out;
}

}  // namespace

std::string formatLenient(std::string_view format, fmt::printf_args args) {
    if (anyUnboundedWidth(format)) {
        return formatPiecewise(format, args);
    }
    try {
        return fmt::vsprintf(fmt::string_view(format.data(), format.size()), args);
    } catch (const fmt::format_error&) {
        return formatPiecewise(format, args);
    }
}

}  // namespace velnarod
