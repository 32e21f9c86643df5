#pragma once

#include <memory>
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
#else
#include "expected_compat.h"
#endif
#include <string>

namespace velnarod {

// An error value: a message and, optionally, the error it wraps. Its text is
// "message: cause-text", and the cause stays reachable for inspection.
class Error {
public:
    explicit Error(std::string message);
    Error(std::string message, Error cause);

    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }
    std::string text() const;

    // The innermost error of the chain.
    const Error& root() const;

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;
};

template <typename T>
using Result = std::expected<T, Error>;

// For operations that give nothing back but can fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

inline std::unexpected<Error> fail(std::string message, Error cause) {
    return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}

}  // namespace velnarod
