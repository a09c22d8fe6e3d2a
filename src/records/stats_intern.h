#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "records/stats.h"

// Calendar and number helpers the statistics share.
namespace quorvel::stats::intern {

using Datum = std::chrono::year_month_day;

// "YYYY-MM-DD" exactly as the day keys are written; none for anything else.
std::optional<Datum> datum_aus(std::string_view text);
std::string datum_text(const Datum& d);
Datum plus_tage(const Datum& d, int tage);
// 0 Monday to 6 Sunday.
int wochentag(const Datum& d);
// The local date and hour of `ts`; throws std::out_of_range.
Datum lokales_datum(double ts);
int lokale_stunde(double ts);
double jetzt();

// A day value: absent, null, false and "" count 0, true 1, numbers as they
// are (cut toward zero for whole numbers), texts of a number converted;
// throws std::invalid_argument for anything else.
long long ganz(const Json& wert);
long long ganz_feld(const Json& satz, const char* feld);
double reell(const Json& wert);
double reell_feld(const Json& satz, const char* feld);
// The same without throwing.
std::optional<long long> ganz_oder_nichts(const Json& wert);
std::optional<double> reell_oder_nichts(const Json& wert);

// Appends `tag` to a day map that does not hold it yet. For maps formed
// from the keys of one other map, so each key is new: `karte[tag]` would
// first walk every key before it, which made years of days quadratic.
void anhaengen(Json& karte, const std::string& tag, Json wert);

// The log line of `nur_lesbare_tage` for `verworfen` dropped records (none
// for 0).
void verworfene_melden(std::size_t verworfen, std::string_view wo);

// Minutes saved against typing at 40 words per minute.
long long minuten_gespart(long long woerter, double sekunden);

}  // namespace quorvel::stats::intern
