#pragma once

#include <string_view>

// Whether the entry points of speaker separation are offered. Speakers
// already stored in recordings are shown regardless.
namespace quorvel::sprecher::angebot {

inline constexpr std::string_view UMGEBUNG = "QUORVEL_STIMMEN_TRENNEN";

// True while the variable holds "1", "true", "ja", "an" or "yes" (blanks
// around and case do not count). Read anew on every call; never raises.
bool stimmen_trennen_angeboten() noexcept;

}  // namespace quorvel::sprecher::angebot
