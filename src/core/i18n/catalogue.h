#pragma once

#include "error.h"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace velnarod::i18n {

// One language's texts by dotted key.
using Messages = std::map<std::string, std::string, std::less<>>;

// Gives the bytes of a catalogue file by its path ("lang/en_US.json").
using FileReader = std::function<Result<std::string_view>(const std::string& path)>;

// The loaded catalogues of every language. Filled once, then only read, so
// lookups need no lock.
class Catalogue {
public:
    // Loads the languages in the given order and stops at the first failure
    // ("failed to load language file %s: %w", "failed to parse language file
    // %s: %w"); the languages loaded before it stay.
    Status load(std::span<const std::string_view> languages, const FileReader& read);

    // The text in `language`, else in English, else the key itself.
    std::string lookup(std::string_view language, std::string_view key) const;

    // The text of one language only, or null.
    const std::string* find(std::string_view language, std::string_view key) const;

private:
    std::map<std::string, Messages, std::less<>> translations;
};

// A catalogue file: one flat JSON object whose members are all strings.
Result<Messages> parseMessages(std::string_view bytes);

// The compiled-in catalogue files.
Result<std::string_view> readEmbeddedFile(const std::string& path);

}  // namespace velnarod::i18n
