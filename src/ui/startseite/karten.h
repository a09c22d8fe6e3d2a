#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>

// The numbers of the start page's three cards (daily goal, the last seven
// days, time saved this week against the same days of last week), computed
// from the statistics' day series. Pure; writes nothing.
namespace quorvel::startseite::karten {

using Json = nlohmann::ordered_json;
using Datum = std::chrono::year_month_day;

inline constexpr int TAGE_SERIE = 7;
inline constexpr int FENSTER_ZIEL = 28;
inline constexpr long long STANDARD_ZIEL = 500;
inline constexpr long long MIN_ZIEL = 100;
inline constexpr long long SCHRITT_ZIEL = 50;
inline constexpr double WOERTER_JE_MIN_GETIPPT = 40.0;

// "ziel", "zielEigen", "tage", "zeitDiese", "zeitVorher". Without `heute`,
// the local calendar day today.
Json baue(const Json& tage, std::optional<Datum> heute = std::nullopt, const Json& vorgabe_ziel = 0);
// "ziel" and "eigen".
Json tagesziel(const Json& tage, Datum heute, const Json& vorgabe = 0);
Json letzte_tage(const Json& tage, Datum heute, int n = TAGE_SERIE);
// "diese" and "vorher", whole minutes.
Json woche_vergleich(const Json& tage, Datum heute);
long long minuten_gespart(long long woerter, double sekunden);

// The fixed object shown when building the cards failed.
Json ersatz();

namespace intern {
std::optional<Datum> _tag(const Json& wert);
std::map<std::chrono::sys_days, Json> _index(const Json& tage);
long long _zahl_ganz(const Json* e, const char* schluessel);
double _zahl_kommazahl(const Json* e, const char* schluessel);
}  // namespace intern

}  // namespace quorvel::startseite::karten
