#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// The start page's ranking tile read from one week answer, all at once: a
// value that cannot be read fails the whole reading, so the tile either
// takes every new value or keeps every old one. Qt-free.
namespace quorvel::fenster::startkachel {

using Json = nlohmann::ordered_json;

// An answer field that cannot be read where no default applies.
class Unlesbar : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A whole number "or 0": missing, null, false, zero and empty give 0; any
// other value must read as one (Unlesbar otherwise).
long long zahl_oder_0(const Json& karte, const char* key);
// The same where no default applies: missing and null fail too.
long long zahl_ohne_vorgabe(const Json& karte, const char* key);

struct Kachel {
  bool demo = false;
  bool real = false;
  std::optional<long long> last_seq;
  long long eigene_woerter = 0;
  long long platz = 0;
  long long feld = 0;
  long long perzentil = 0;
  long long delta = 0;
  bool delta_da = false;
  Json podium = Json::array();  // [{"handle", "words"}] of the first three
  Json vorne = Json::object();  // {"handle", "country", "words", "gap"} or empty
  std::string you_handle;
  long long luecke = 0;         // words to the next place up; 0 for none
  std::optional<double> gefragt;
};

// The tile's values from a fetch payload ({"data", "demo", "error",
// "gefragt"}); none for a rate-limited (transient) one. The place is the
// service's own rank when it gives one above 0 (the top list holds at most
// 100 rows, so counting it would place a user at 500 as 101); only without
// a rank is it estimated from the top list. Raises Unlesbar.
std::optional<Kachel> lesen(const Json& payload);

// The buddy's line and the user's own line for a real answer, as key and
// named values (words through `zahl`); an empty key means an empty line.
struct Zeile {
  std::string key;
  std::map<std::string, std::string> werte;
};
std::pair<Zeile, Zeile> zeilen(const Kachel& k, long long streak_days,
                               const std::function<std::string(long long)>& zahl);

}  // namespace quorvel::fenster::startkachel
