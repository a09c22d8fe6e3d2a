#pragma once

#include <array>
#include <string_view>

// The languages the follow-up answers and translates in, as codes in their
// fixed order; chain options and the kinds' language checks share them.
namespace quorvel::abschrift_weiter {

inline constexpr std::array<std::string_view, 20> SPRACHCODES = {
    "ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko",
    "nl", "pl", "pt", "ru", "sv", "th", "tr", "uk", "vi", "zh"};

inline bool sprachcode_bekannt(std::string_view code) {
  for (std::string_view c : SPRACHCODES) {
    if (c == code) return true;
  }
  return false;
}

// The languages' English names, as the prompts name them, in code order.
inline constexpr std::array<std::string_view, 20> SPRACHNAMEN = {
    "Arabic", "German",   "English", "Spanish", "French",  "Hindi",   "Indonesian", "Italian",   "Japanese",   "Korean",
    "Dutch",  "Polish",   "Portuguese", "Russian", "Swedish", "Thai", "Turkish",    "Ukrainian", "Vietnamese", "Chinese"};

inline std::string_view sprachname(std::string_view code) {
  for (std::size_t i = 0; i < SPRACHCODES.size(); ++i) {
    if (SPRACHCODES[i] == code) return SPRACHNAMEN[i];
  }
  return {};
}

// Clean-up levels and reply tones the kinds accept.
inline constexpr std::array<std::string_view, 2> STUFEN = {"schnell", "gruendlich"};
inline constexpr std::array<std::string_view, 3> TOENE = {"kurz", "freundlich", "foermlich"};

}  // namespace quorvel::abschrift_weiter
