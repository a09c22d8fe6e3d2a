#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string_view>

// The one word count of the program. Chinese and Japanese write without
// spaces, so every Han, Hiragana and Katakana character counts as a word;
// everything else counts by white space, each piece at least once.
namespace quorvel::wortzahl {

// Words in UTF-8 text (ill-formed bytes count as U+FFFD). Never raises.
std::size_t zaehle(std::string_view text) noexcept;

// A null pointer is no text and counts 0.
inline std::size_t zaehle(const char* text) noexcept {
  return text ? zaehle(std::string_view(text)) : 0;
}

// Only a JSON string is text; every other value counts 0.
std::size_t zaehle(const nlohmann::json& wert) noexcept;

}  // namespace quorvel::wortzahl
