#pragma once

#include <string>

namespace velnarod::config {

class Config;

// The file's bytes for an instance.
std::string serialize(const Config& cfg);

// Reads a file's text over the instance's current values. Invalid JSON
// changes nothing; a member of the wrong type leaves only its own field.
// False when the text is not a JSON object, so nothing could be read.
bool applyJson(Config& cfg, const std::string& text);

}  // namespace velnarod::config
