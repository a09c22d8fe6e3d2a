#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::stats {
class Stats;
}

// The 18 dictation badges: six measures the statistics count, each in
// bronze, silver and gold, held back until the seventh day with dictation;
// and their evaluation against the user's figures for the badge grid.
namespace quorvel::abzeichen {

using Json = nlohmann::ordered_json;

struct Stufe {
  std::string id;
  std::string name;
  int ringe = 0;
};

struct Sache {
  std::string familie;
  std::string name;
  std::string motiv;
  std::vector<long long> schwellen;  // bronze, silver, gold
  std::function<std::string(long long)> text;
};

// A catalogue entry.
struct A {
  std::string familie;
  std::string art;
  long long schwelle = 0;
  std::string metall;
  std::string kurz;
  std::string name;
  std::string bedingung;
  bool verdeckt = false;
};

const std::vector<Stufe>& STUFEN();
const std::map<std::string, int>& RINGE();
const std::vector<Sache>& SACHEN();
const std::map<std::string, std::string>& FAMILIEN_TEXT();
const std::vector<A>& KATALOG();
// Family id -> German name, in catalogue order.
const std::vector<std::pair<std::string, std::string>>& FAMILIEN_NAMEN();

inline constexpr int TOR_AKTIVE_TAGE = 7;
inline constexpr std::string_view TOR_HINWEIS = "Abzeichen zählen ab dem siebten Tag, an dem du diktiert hast.";

inline constexpr std::string_view MERKER_EINSTELLUNG = "einstellung";
inline constexpr std::string_view MERKER_KUERZEL_BENUTZT = "kuerzel_benutzt";
inline constexpr std::string_view MERKER_KUERZEL_SELBST = "kuerzel_selbst";
inline constexpr std::string_view MERKER_WOERTERBUCH = "woerterbuch";
inline constexpr std::string_view MERKER_VERLAUF = "verlauf";
inline constexpr std::string_view MERKER_VERLAUF_KOPIERT = "verlauf_kopiert";
inline constexpr std::string_view MERKER_TON = "ton";
inline constexpr std::string_view MERKER_SPRACHE = "sprache";
inline constexpr std::string_view MERKER_WAECHTER = "waechter";
inline constexpr std::string_view MERKER_QUORVEL = "quorvel";
inline constexpr std::string_view MERKER_RUECKWAERTS = "rueckwaerts";
inline constexpr std::string_view MERKER_TON_PRAEFIX = "ton:";

// The avatar: three compartments, free parts, level parts and one earned
// part per badge family, whose best metal reached grants a right on it.
struct Fach {
  std::string id;
  std::string name;
};
struct Teil {
  std::string familie;  // earned parts only
  std::string fach;
  std::string teil;
  std::string name;
  int level = 0;  // level parts only
};

const std::vector<Fach>& FAECHER();
const std::vector<Teil>& TEILE();
const std::vector<Teil>& FREIE_TEILE();
const std::vector<Teil>& LEVEL_TEILE();
const std::map<std::string, std::string>& FACH_JE_FAMILIE();
const std::map<std::string, std::string>& TEIL_JE_FAMILIE();
const std::map<std::string, std::string>& FAMILIE_JE_TEIL();
const std::map<std::string, std::string>& FACH_JE_TEIL();
const std::map<std::string, std::string>& TEIL_NAMEN();
const std::map<std::string, std::string>& RECHTE();
const std::map<std::string, int>& RECHT_RANG();

inline constexpr std::string_view RECHT_FREI = "frei";
inline constexpr std::string_view RECHT_LEVEL = "level";
inline constexpr std::string_view RECHT_ZEIGEN = "zeigen";
inline constexpr std::string_view RECHT_TRAGEN = "tragen";
inline constexpr std::string_view RECHT_FAERBEN = "faerben";
inline constexpr long long LEVEL_WOERTER = 500;

// Checks the part tables; throws std::logic_error with the broken rule.
void _teile_pruefen(const std::vector<Sache>& sachen, const std::vector<Fach>& faecher, const std::vector<Teil>& teile,
                    const std::map<std::string, std::string>& rechte, const std::vector<Teil>& freie,
                    const std::vector<Teil>& level);

// Throws std::invalid_argument for a value that is no number or text of a whole number.
long long level_aus_woertern(const Json& woerter);
Json alle_teile();
std::string recht_fuer_stufe(const Json& stufe);
bool recht_reicht(const Json& recht, const std::string& mindestens);
std::vector<std::pair<std::string, std::string>> faecher_namen();
Json teile_stand(stats::Stats& stats, std::optional<double> jetzt = std::nullopt);

// Foreign ranking rows: decoration ids resolved against the catalogue, and
// the motifs an avatar part may carry.
const std::map<std::string, std::string>& MOTIVE();
const std::set<std::string>& STUFEN_KENNUNGEN();
// Throws std::invalid_argument for a value that is neither empty nor a list.
Json zier_aufloesen(const Json& kennungen);
std::set<std::string> teil_motive();

// Builds the catalogue from measure rows; throws std::logic_error (naming
// the family and its thresholds, or the count) for a broken table.
std::vector<A> _katalog_bauen(const std::vector<Sache>& sachen);

std::string _dez(double n);
std::string _text_woerter(long long n);
std::string _text_sprechzeit(long long sekunden);
std::string _text_tage(long long n);
std::string _text_diktate(long long n);
std::string _text_serie(long long n);
std::string _text_laengstes(long long sekunden);

// The six figures and the gate's count.
std::map<std::string, long long> messwerte(stats::Stats& stats, std::optional<double> jetzt = std::nullopt);
// The 18 rows of the badge grid. `konto` and `woerterbuch` are not read.
Json abzeichen_liste(stats::Stats& stats, const Json& konto = nullptr, const Json& woerterbuch = nullptr,
                     std::optional<double> jetzt = std::nullopt);
// Family id -> translated name, in catalogue order.
std::vector<std::pair<std::string, std::string>> familien_namen();
// The translation of `schluessel`, else the German text; never the key.
std::string _txt(const std::string& schluessel, const std::string& deutsch);

}  // namespace quorvel::abzeichen
