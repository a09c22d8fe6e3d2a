#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"

// What the maker's update service hears from this device: the outcome of
// the last install attempt found at start, with the count of failed
// attempts per target version, and the update events themselves. Reports
// carry no content, paths or device names; each leaves this device at most
// once a day (announcements exactly once) and only once the server has
// accepted it.
namespace quorvel::update_bericht {

using Json = nlohmann::ordered_json;

inline constexpr const char* FEHLVERSUCHE = "update_fehlversuche";
inline constexpr const char* GESENDET = "update_berichte_gesendet";
inline constexpr std::array<std::string_view, 7> ERGEBNISSE = {
    "angekuendigt", "geladen", "installiert", "fehlgeschlagen", "hash_abweichung", "aufgeschoben", "vorwarnung"};
inline constexpr double TAG_S = 86400.0;
inline constexpr std::size_t GEDAECHTNIS_MAX = 50;
inline constexpr double WARTEN_MAX_S = 5.0;
inline constexpr double ANFRAGE_FRIST_S = 8.0;

// The outcome of the last apply as the update note tells it, and the
// failure record brought up to date: {"ergebnis": "fehlgeschlagen", "nach",
// "code": "installation"} when the note names a higher version than
// `version` (the old version started again), {"ergebnis": "installiert",
// "nach"} when it names `version`, else the empty object. Call before the
// start check clears the note. Never raises.
Json versuch_pruefen(config::Config& cfg, const std::string& version, double jetzt) noexcept;
Json versuch_pruefen(config::Config& cfg, const std::string& version) noexcept;

// How often installing exactly `ziel` has failed so far; 0 when the record
// names another version or cannot be read.
int fehlversuche(const config::Config& cfg, const std::string& ziel) noexcept;

// The body of a report, or none when the result word or a version does not
// fit; a code or policy id that does not fit becomes the empty text.
std::optional<Json> koerper(const std::string& ergebnis, const std::string& von, const std::string& nach,
                            const std::string& code = "", const std::string& richtlinie = "");

// The memory of accepted reports blocks this event (a day after its
// acceptance, for ever when once-only). Reads only.
bool _schon_gesendet(const config::Config& cfg, const std::string& schluessel, double jetzt, bool einmalig = false);
// Records an accepted report, keeping the 50 newest.
void _vermerken(config::Config& cfg, const std::string& schluessel, double jetzt);

// Where a report goes when no delivery function is given.
struct Zugang {
  // The stored account state; raises when it cannot be read, null when
  // nobody is signed in.
  std::function<Json()> konto;
  // Wall clock in seconds; none: the system's.
  std::function<double()> jetzt;
};

struct Optionen {
  std::string code;
  std::string richtlinie;
  // Replaces the network road; its normal return counts as accepted.
  std::function<void(const Json& body)> sende;
  // The caller waits for the worker, at most WARTEN_MAX_S.
  bool warten = false;
  // The event leaves this device exactly once instead of once a day.
  bool einmalig = false;
};

// The account server the reports go to; empty: the maker's.
void setze_server(std::string basis);

// The sender: its workers are owned and joined, never left running.
class Versand {
 public:
  explicit Versand(Zugang zugang);
  ~Versand();  // joins every worker
  Versand(const Versand&) = delete;
  Versand& operator=(const Versand&) = delete;

  // True when the report is on its way; false for a body that does not fit
  // or an event that is in flight or blocked. Never waits on the network
  // unless asked to. A failure of the sending itself never reaches here.
  bool senden(config::Config& cfg, const std::string& ergebnis, const std::string& von, const std::string& nach,
              const Optionen& optionen = {});
  // Waits until every worker started so far has ended.
  void abwarten();

 private:
  struct Lauf;
  bool zustellen(const Json& body, const Optionen& optionen) const;
  double jetzt() const;

  Zugang zugang_;
  std::mutex faeden_m_;
  std::vector<std::pair<std::shared_ptr<Lauf>, std::jthread>> faeden_;
};

}  // namespace quorvel::update_bericht
