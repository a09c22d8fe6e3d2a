#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The start page's tool dock: up to four pinned tools, kept under one key of
// the start-page file data. Reads never fail; changes return new data and
// leave the data handed in alone.
namespace quorvel::startseite::werkzeug_dock {

using Json = nlohmann::ordered_json;
using Liste = std::vector<std::string>;

inline constexpr std::string_view SCHLUESSEL = "werkzeug_dock";
inline constexpr std::size_t HOECHSTENS = 4;
inline const Liste STANDARD{"vorlagen", "dolmetscher", "umwandler"};

// A refused dock step; `grund` is "voll" or "unbekannt".
class DockFehler : public std::invalid_argument {
 public:
  DockFehler(std::string grund, const std::string& meldung = {});
  const std::string& grund() const { return grund_; }

 private:
  std::string grund_;
};

// The stored list, cleaned; none while the dock was never set.
std::optional<Liste> gespeichert(const Json& daten);
// What the dock shows of the tools this device offers.
Liste angeheftet(const Json& daten, const Json& verfuegbar);
Json anheften(const Json& daten, const Json& art, const Json& verfuegbar);
Json loesen(const Json& daten, const Json& art, const Json& verfuegbar);
Json umschalten(const Json& daten, const Json& art, const Json& verfuegbar);

namespace intern {
// The texts of an array that are not blank, each once, untrimmed.
Liste _arten(const Json& werte);
Json _setzen(const Json& daten, const Liste& liste);
}  // namespace intern

}  // namespace quorvel::startseite::werkzeug_dock
