/*
 * Builds large settings and notebooks whose text follows from the round number, so that a saved
 * file can be compared with a fresh build of the same round once the cell ids are removed.
 */
#include "round_content.h"

#include <nlohmann/json.hpp>

namespace velnarod::test {
namespace {

// About half a megabyte, so that a save is slow enough to be cut in the middle.
std::string bulk(int round, char letter) {
    std::string text;
    for (int line = 0; line < 8000; ++line) {
        // At most 67 bytes for a one-digit round; the 8000 lines come to 534,890.
        text += "round " + std::to_string(round) + " line " + std::to_string(line) + " " +
                std::string(48, letter) + "\n";
    }
    return text;
}

}  // namespace

Status saveConfigRound(config::Config& cfg, int round) {
    return cfg.SaveProviderConfig("openai", "sk-" + std::to_string(round) + bulk(round, 'k'),
                                  "gpt-4o", "");
}

std::unique_ptr<notebook::Generator> notebookForRound(int round) {
    auto generator = notebook::NewGenerator();
    generator->AddMarkdownCell("# Round " + std::to_string(round));
    generator->AddCodeCell(bulk(round, 'n'));
    return generator;
}

std::string withoutCellIds(const std::string& notebookJson) {
    // With exceptions off, cut JSON comes back discarded instead of throwing.
    auto doc = nlohmann::ordered_json::parse(notebookJson, nullptr, false);
    if (doc.is_discarded() || !doc.contains("cells")) {
        return "unreadable: " + notebookJson.substr(0, 200);
    }
    for (auto& cell : doc["cells"]) {
        cell.erase("id");
    }
    return doc.dump();
}

}  // namespace velnarod::test
