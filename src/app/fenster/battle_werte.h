#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The readers of battle and ranking answers behind the battle display: whole
// numbers that never fail, the duel values of the own ranking entry and the
// opponent, who is never the user. Qt-free.
namespace quorvel::fenster::battle {

using Json = nlohmann::ordered_json;

inline constexpr const char* DUELL_ZAEHLER[] = {"duelle",   "siege",      "siege_folge", "siege_folge_best",
                                                "wochensiege", "best_streak", "best_day",    "best_day_words"};
inline constexpr const char* DUELL_RAENGE[] = {"week_rank_best", "day_rank_best", "month_rank_best",
                                               "year_rank_best"};

// The whole number under `schluessel`; 0 when missing, empty or unreadable
// ("12" 12, 12.9 12, true 1, "1.5" 0, null 0).
long long zahl(const Json& quelle, const std::string& schluessel) noexcept;

// The duel values of a real answer's own entry (none for a demonstration or
// an error): counters with empty values as 0, rank records only when they
// read; unreadable and null values are left out.
Json duell_werte_lesen(const Json& you, bool echt) noexcept;

// Trimmed and case-folded, as names are compared.
std::string name_vergleich(const std::string& name);

// The battle's opponent `g`: empty when it is no map or names one of the own
// names; unchanged when it names nobody.
Json gegner(const Json& battle, const std::vector<std::string>& eigene_namen) noexcept;

// -- Pacing of the background battle refresh.
inline constexpr int DUELL_TAKT_MS_LANGSAM = 240000;
inline constexpr int DUELL_TAKT_MS_SCHNELL = 130000;
inline constexpr double BATTLE_TAKT_S = 235.0;
inline constexpr double BATTLE_TAKT_S_SCHNELL = 125.0;
inline constexpr double BATTLE_DROSSEL_S = 60.0;

// A running battle (`l`) or an open challenge (`an`, `aus`) asks for the
// fast pace.
bool takt_schnell_noetig(const Json& battle) noexcept;
int takt_ms(const Json& battle) noexcept;
// Whether a tick of the duel tile fetches the battle: forced, or the last
// admitted fetch is at least the pace's age old.
bool tick_holt_battle(bool force, double jetzt, double letzter_abruf, const Json& battle) noexcept;

// What a change of the legal state sets off: told to QML when it changed,
// and the battle paths opened when a reason has just gone.
struct RechtWechsel {
  bool melden = false;
  bool geoeffnet = false;
};
RechtWechsel recht_wechsel(const std::string& alt, const std::string& neu) noexcept;

}  // namespace quorvel::fenster::battle
