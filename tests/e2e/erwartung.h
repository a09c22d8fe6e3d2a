#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

// What the program must have made of the engine's raw answer: the tests run
// the same guards and text stages on the same answer and audio.
namespace quorvel::testing::e2e {

// The clip as the program records it: at 16 kHz, with the silence the
// microphone hears after its end until the key is released.
std::vector<float> aufgenommen(const std::filesystem::path& clip, double sekunden);
// The text the program must have delivered for the engine's answer `roh`.
std::string erwartet(const nlohmann::json& roh, const std::vector<float>& ton);

}  // namespace quorvel::testing::e2e
