/*
 * Turns JSON language files into in-memory maps and looks texts up in them. Loading goes one
 * language at a time: the reader gives the bytes, they are parsed into a complete map, and only
 * then is that map stored, so a bad file leaves no half-filled language. Lookups then read the
 * stored maps, with English as the second choice.
 */
#include "i18n/catalogue.h"

#include "embedded_files.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace velnarod::i18n {
namespace {

constexpr std::string_view englishLanguage = "en_US";

Result<nlohmann::json> parseJson(std::string_view bytes) {
    try {
        return nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::parse_error& e) {
        return fail(e.what());
    }
}

}  // namespace

Result<Messages> parseMessages(std::string_view bytes) {
    auto doc = parseJson(bytes);
    if (!doc) {
        return std::unexpected(doc.error());
    }
    if (!doc->is_object()) {
        return fail(fmt::format("expected a JSON object, found {}", doc->type_name()));
    }
    Messages messages;
    for (const auto& [key, value] : doc->items()) {
        // One value that is not a string rejects the whole file: {"a":{"b":"x"}} fails on "a",
        // because keys are flat and nested objects are not walked.
        if (!value.is_string()) {
            return fail(
                fmt::format("the value of \"{}\" is {}, not a string", key, value.type_name()));
        }
        messages.emplace(key, value.get<std::string>());
    }
    return messages;
}

Result<std::string_view> readEmbeddedFile(const std::string& path) {
    if (auto bytes = embedded::findFile("i18n/" + path)) {
        return *bytes;
    }
    return fail("open " + path + ": file does not exist");
}

Status Catalogue::load(std::span<const std::string_view> languages, const FileReader& read) {
    for (const std::string_view language : languages) {
        const std::string path = fmt::format("lang/{}.json", language);
        const auto bytes = read(path);
        if (!bytes) {
            return fail(fmt::format("failed to load language file {}", language), bytes.error());
        }
        auto messages = parseMessages(*bytes);
        if (!messages) {
            return fail(fmt::format("failed to parse language file {}", language),
                        messages.error());
        }
        // Reached only once the file has parsed. Loading a language again replaces its whole map,
        // so keys missing from the new file are gone.
        translations.insert_or_assign(std::string(language), std::move(*messages));
    }
    return {};
}

// The pointer leads into the stored map, so it must not be kept across another load of that
// language. An empty text counts as found, and lookup() returns it without trying English.
const std::string* Catalogue::find(std::string_view language, std::string_view key) const {
    const auto catalogue = translations.find(language);
    if (catalogue == translations.end()) {
        return nullptr;
    }
    const auto text = catalogue->second.find(key);
    return text == catalogue->second.end() ? nullptr : &text->second;
}

std::string Catalogue::lookup(std::string_view language, std::string_view key) const {
    if (const std::string* text = find(language, key)) {
        return *text;
    }
    if (const std::string* text = find(englishLanguage, key)) {
        return *text;
    }
    return std::string(key);
}

}  // namespace velnarod::i18n
