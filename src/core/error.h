#pragma once

#include <memory>
#include <optional>
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
#else
#include "expected_compat.h"
#endif
#include <string>

namespace velnarod {

// What went wrong, as callers tell failures apart. Advice, retries and
// adaptations read the kind and its fields; the message is only for people.
enum class ErrorKind {
    Other,         // the message says it all
    Cancelled,     // the user or the program stopped the work
    TimedOut,      // a deadline passed
    Silence,       // the peer sent nothing for too long
    HttpStatus,    // the service answered with an error status
    Unreachable,   // name look-up, connection or proxy failure
    Tls,           // the secure connection could not be made or trusted
    Redirected,    // the service answered with a redirect, which is not followed
    InvalidReply,  // the reply could not be read
    CutOff,        // the reply's end is missing
    ThoughtOnly,   // the model spent its whole answer thinking and wrote nothing
    TooLarge,      // a reply or output over its size limit
    Io,            // a file or folder could not be read or written
    Process,       // a child process could not start, or failed
};

// The facts of an error that code acts on; which are set depends on the kind.
struct ErrorDetails {
    int httpStatus = 0;                    // HttpStatus
    std::optional<int> retryAfterSeconds;  // HttpStatus: the delta-seconds Retry-After
    std::string serviceMessage;            // HttpStatus: the service's own words
    std::string serviceCode;               // HttpStatus: its code ("1113", "insufficient_quota")
    std::string serviceParam;              // HttpStatus: the parameter it names, if any
    std::string location;                  // Redirected: where the service points
    std::optional<int> exitCode;           // Process

    bool operator==(const ErrorDetails&) const = default;
};

// An error value: a kind, a message and, optionally, the error it wraps. Its
// text is "message: cause-text", and the cause stays reachable for inspection.
class Error {
public:
    explicit Error(std::string message);
    Error(std::string message, Error cause);
    Error(ErrorKind kind, std::string message, ErrorDetails details = {});
    Error(ErrorKind kind, std::string message, ErrorDetails details, Error cause);

    ErrorKind kind() const { return kind_; }
    const ErrorDetails& details() const { return details_; }
    const std::string& message() const { return message_; }
    const Error* cause() const { return cause_.get(); }
    std::string text() const;

    // The innermost error of the chain.
    const Error& root() const;
    // The outermost link of the chain of that kind, or null.
    const Error* find(ErrorKind kind) const;
    bool has(ErrorKind kind) const { return find(kind) != nullptr; }

private:
    ErrorKind kind_ = ErrorKind::Other;
    std::string message_;
    ErrorDetails details_;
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

inline std::unexpected<Error> fail(ErrorKind kind, std::string message, ErrorDetails details = {}) {
    return std::unexpected<Error>(Error(kind, std::move(message), std::move(details)));
}

}  // namespace velnarod
