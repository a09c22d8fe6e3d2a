#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The readers of battle and ranking answers behind the battle display: whole
// numbers that never fail, the duel values of the own ranking entry and the
// opponent, who is never the user. Qt-free.
namespace quorvel::start::battle {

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

}  // namespace quorvel::start::battle
