#pragma once

#include <string>

namespace quorvel::audio {

// The key of a microphone in every per-device table: white space runs joined
// by one blank, trimmed, full Unicode lower case (no folding). Lengths and
// prefixes of keys count code points.
std::string geraete_schluessel(const std::string& name);

}  // namespace quorvel::audio
