/*
 * Builds error values as chains linked by cause_ and walks them: text joins the messages from the
 * outside in, root goes to the last link, and find stops at the first of a kind. Links are const
 * and shared, so copies of an error share one chain.
 */
#include "error.h"

namespace velnarod {

Error::Error(std::string message) : message_(std::move(message)) {}

// kind_ stays Other here, so the wrapped error's kind is reached through find, not kind.
Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

Error::Error(ErrorKind kind, std::string message, ErrorDetails details)
    : kind_(kind), message_(std::move(message)), details_(std::move(details)) {}

Error::Error(ErrorKind kind, std::string message, ErrorDetails details, Error cause)
    : kind_(kind), message_(std::move(message)), details_(std::move(details)),
      cause_(std::make_shared<const Error>(std::move(cause))) {}

std::string Error::text() const {
    if (!cause_) {
        return message_;
    }
    // "a" around "b" around "c" gives "a: b: c".
    return message_ + ": " + cause_->text();
}

const Error& Error::root() const {
    const Error* e = this;
    while (e->cause_) {
        e = e->cause_.get();
    }
    return *e;
}

const Error* Error::find(ErrorKind kind) const {
    for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
        if (e->kind_ == kind) {
            return e;
        }
    }
    return nullptr;
}

}  // namespace velnarod
