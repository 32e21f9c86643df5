#pragma once

// What the user can do about a failed generation: one line of advice, chosen
// by the cause of the failure (the service's status, the network, time).

#include "error.h"

#include <optional>
#include <string>

namespace velnarod::ai {

struct Advice {
    std::string key;             // catalogue key of the advice
    std::optional<int> seconds;  // how long to wait, for a service that limits requests
    // Where a service that moved points to (empty when it did not say).
    std::optional<std::string> location = std::nullopt;

    bool operator==(const Advice&) const = default;
};

// The advice for the error of a chat request, chosen by the kinds and fields
// of its chain, or nothing when there is none to give (a cancellation, a
// reply we could not read).
std::optional<Advice> adviceFor(const Error& error);

// The advice as the user reads it, in the current language; empty when none.
std::string adviceText(const Error& error);

// Seconds to wait as a service words them in its message ("Please try again
// in 20s", "in 1.5s", "in 250ms", "in 1m30s"), rounded up.
std::optional<int> waitFromMessage(std::string_view message);

}  // namespace velnarod::ai
