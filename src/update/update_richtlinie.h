#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

// What a signed update policy means for this device. The module touches no
// disk, network, account or window: every fact about the device is handed in.
namespace quorvel::update_richtlinie {

using Json = nlohmann::ordered_json;

inline constexpr const char* MERK_SCHLUESSEL = "update_richtlinie_merk";
inline constexpr int FEHLVERSUCHE_BIS_AUSWEG = 2;

inline constexpr int SCHEMA = 1;
inline constexpr std::int64_t TAG = 86400;
inline constexpr std::int64_t GRENZE = 1099511627776;  // 2^40: bound of times and sizes
inline constexpr std::array<const char*, 4> ARTEN = {"optional", "empfohlen", "automatisch", "pflicht"};
inline constexpr std::array<const char*, 3> STATUS = {"aktiv", "pausiert", "zurueckgezogen"};
inline constexpr std::array<const char*, 4> GRUENDE = {"sicherheit", "kompatibilitaet", "fehlerbehebung", "funktion"};
inline constexpr std::array<const char*, 2> PFLICHT_GRUENDE = {"sicherheit", "kompatibilitaet"};
inline constexpr std::array<const char*, 3> _PLAENE = {"free", "pro", "gast"};

// (major, minor, patch) of "1.2.3"-like text (one to three digits, then one
// to four, then one to four), white space around it ignored; (0, 0, 0) for
// anything else.
std::tuple<int, int, int> fassung(std::string_view text);
// The same for any value: its text form.
std::tuple<int, int, int> fassung_wert(const Json& wert);
// Whether `text`, exactly as it stands, is such a version.
bool ist_fassung(std::string_view text);

// A whole number within [unten, oben], else `ersatz`: integers, fractions
// cut toward zero, texts spelling an integer; true and false never count.
std::int64_t _ganz(const Json& wert, std::int64_t unten, std::int64_t oben, std::int64_t ersatz);
// A free text without control characters (line feeds stay), trimmed, at most
// `laenge` code points.
std::string _text(const Json& wert, std::size_t laenge);

// The strict reader: the policy record of a verified payload's `update`
// block, or none for anything that does not fit (never a lock).
std::optional<Json> aus_payload(const Json& payload);
std::optional<Json> block_pruefen(const Json& roh);

// The staged roll-out: the device's bucket 0..99 per salt, and whether this
// installation belongs to the record's target group.
int eimer(std::string_view salz, std::string_view geraet);
bool in_zielgruppe(const Json& block, const std::string& installiert, const std::string& kanal = "stabil",
                   const std::string& plan = "", const std::string& geraet = "");

// The policy memory: first knowledge, postponements, seen pre-warnings. Pure:
// the memory goes in as a value and a new one comes out. The last two raise
// std::out_of_range when the memory holds no entry for the block's id.
Json _merk_von(const Json& merk, const std::string& rid);
Json merk_kenntnis(const Json& merk, const Json& block, std::optional<double> jetzt = std::nullopt);
std::pair<Json, bool> aufschieben(const Json& merk, const Json& block, std::optional<double> jetzt = std::nullopt);
Json vorwarnung_gezeigt(const Json& merk, const Json& block, const Json& tage);

// Whole days left until `ziel_ts`, counted upwards; 0 once due.
std::int64_t _tage_bis(double ziel_ts, double jetzt);
// Whether a signed withdrawal of exactly `installiert` orders it back to `ziel`.
bool rueckweg_erlaubt(const Json& payload, const std::string& installiert, const std::string& ziel);

// The state without policy: kind "keine", empty texts, zeros, false flags.
Json ohne_richtlinie();

// The escape state: lock, quiet install, offline warning and postponement
// off, the display and the way through the installer on. A state without
// policy stays as it is.
Json ausweg(const Json& lage);

// Only what the interface may see: no checksum, no internal fields.
Json fuer_oberflaeche(const Json& lage);

// The device facts `lage` weighs. The two facts of "the update can be
// applied now" have no default: every caller states both, so none can drop
// a mandatory or stopping policy by leaving one out.
struct Eingaben {
  Eingaben(bool paket_bereit_, bool feed_erreichbar_) : paket_bereit(paket_bereit_), feed_erreichbar(feed_erreichbar_) {}

  std::string installiert;
  std::string modus = "ask";
  std::string uebersprungen;
  std::string kanal = "stabil";
  std::string plan;
  std::string geraet;
  Json merk;  // null: none
  std::optional<double> jetzt;
  bool paket_bereit;
  bool feed_erreichbar;
  std::string sprache = "de";
};

// What the signed policy means for this device now. Never raises: any
// failure gives the state without policy.
Json lage(const Json& payload, const Eingaben& eingaben);

// The rule set in force: the functions above, unless a test hands in its
// own members.
struct Regeln {
  std::function<std::optional<Json>(const Json& payload)> aus_payload;
  std::function<Json(const Json& payload, const Eingaben& eingaben)> lage;
  std::function<Json(const Json& merk, const Json& block, std::optional<double> jetzt)> merk_kenntnis;
  std::function<Json(const Json& merk, const Json& block, int tage)> vorwarnung_gezeigt;
  std::function<std::pair<Json, bool>(const Json& merk, const Json& block, std::optional<double> jetzt)> aufschieben;
};

// The rule set in force; every member is set.
Regeln regeln();
// Hands in the rule set (members left empty keep the functions above);
// meant for the start and for tests, before any evaluation runs.
void set_regeln(Regeln neu);

}  // namespace quorvel::update_richtlinie
