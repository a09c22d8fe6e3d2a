#pragma once

#include "sessions/sitzung_ki/rahmen.h"

#include <array>
#include <string_view>

// The languages the follow-up answers and translates in: the session AI's
// table, as codes in its fixed order for chain options and the kinds'
// language checks.
namespace quorvel::abschrift_weiter {

inline constexpr auto SPRACHCODES = [] {
  std::array<std::string_view, sitzung_ki::SPRACHEN.size()> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = sitzung_ki::SPRACHEN[i].first;
  return codes;
}();

inline bool sprachcode_bekannt(std::string_view code) { return !sitzung_ki::sprach_name(code).empty(); }

// The language's English name, as the prompts name it; empty when unknown.
inline std::string_view sprachname(std::string_view code) { return sitzung_ki::sprach_name(code); }

// Clean-up levels and reply tones the kinds accept.
inline constexpr std::array<std::string_view, 2> STUFEN = {"schnell", "gruendlich"};
inline constexpr std::array<std::string_view, 3> TOENE = {"kurz", "freundlich", "foermlich"};

}  // namespace quorvel::abschrift_weiter
