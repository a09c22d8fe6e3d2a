#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sessions/sitzung_erkennung/pegel.h"

// The segments of a stored session: every track cut at its quiet places,
// pure silence left out, long speech cut at its quietest place between
// second 20 and 30, short utterances packed into segments of at most 30 s,
// all tracks in time order.
namespace quorvel::sitzung_erkennung {

inline constexpr double ZIEL_MIN_S = 20.0;
inline constexpr double ZIEL_MAX_S = 30.0;
inline constexpr double PAUSE_TRENNT_S = 4.0;

struct Abschnitt {
  std::int64_t nr = 0;
  std::string spur;
  std::int64_t a = 0;  // first frame
  std::int64_t b = 0;  // end frame, exclusive
  bool operator==(const Abschnitt&) const = default;
};

using Fenster = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Reads the whole file once; raises what _oeffne and the level pass raise.
std::vector<Abschnitt> bilde_abschnitte(const std::filesystem::path& datei,
                                        const std::optional<std::vector<std::string>>& spuren = std::nullopt,
                                        const Fortschritt& fortschritt = {}, const Abbruch& abbruch = {});
// Seconds per track, tracks in the order they first appear.
std::vector<std::pair<std::string, double>> sprechzeit_s(const std::vector<Abschnitt>& abschnitte);
Fenster _teile_lange(const Fenster& inseln, std::span<const float> pegel);
Fenster _packe(const Fenster& stuecke);

}  // namespace quorvel::sitzung_erkennung
