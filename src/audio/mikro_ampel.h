#pragma once

#include <array>
#include <optional>

#include "audio/mikro_lage.h"

// The traffic light of the level bar: five zones on a bar from -60 to
// +12 dB. All bounds live here; the page only draws.
namespace quorvel::mikro_ampel {

inline constexpr double BALKEN_BODEN_DB = -60.0;
inline constexpr double BALKEN_DECKE_DB = 12.0;
inline constexpr double GUT_AB_DB = mikro_lage::ZU_LEISE_DB;
inline constexpr double PERFEKT_AB_DB = -20.0;
inline constexpr double LAUT_AB_DB = -8.0;
inline constexpr double ZU_LAUT_AB_DB = 0.0;

inline constexpr const char* LEISE = "leise";
inline constexpr const char* GUT = "gut";
inline constexpr const char* PERFEKT = "perfekt";
inline constexpr const char* LAUT = "laut";
inline constexpr const char* ZU_LAUT = "zu_laut";

struct Zone {
  const char* name;
  double von;
  double bis;
};

inline constexpr std::array<Zone, 5> ZONEN = {{
    {LEISE, BALKEN_BODEN_DB, GUT_AB_DB},
    {GUT, GUT_AB_DB, PERFEKT_AB_DB},
    {PERFEKT, PERFEKT_AB_DB, LAUT_AB_DB},
    {LAUT, LAUT_AB_DB, ZU_LAUT_AB_DB},
    {ZU_LAUT, ZU_LAUT_AB_DB, BALKEN_DECKE_DB},
}};

// Unreadable or non-finite levels count as the bar's start.
const char* zone(std::optional<double> dezibel);
double anteil(std::optional<double> dezibel);
double aus_anteil(std::optional<double> a);
// The highest level the own gain lets the bar reach; never below 0 dB.
double anschlag_db(std::optional<double> lautstaerke_db);
std::array<Zone, 5> zonen_anteile();

}  // namespace quorvel::mikro_ampel
