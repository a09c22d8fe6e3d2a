#pragma once

#include <array>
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

// (major, minor, patch) of "1.2.3"-like text (one to three digits, then one
// to four, then one to four); (0, 0, 0) for anything else.
std::tuple<int, int, int> fassung(std::string_view text);

// The state without policy: kind "keine", empty texts, zeros, false flags.
Json ohne_richtlinie();

// The escape state: lock, quiet install, offline warning and postponement
// off, the display and the way through the installer on. A state without
// policy stays as it is.
Json ausweg(const Json& lage);

// Only what the interface may see: no checksum, no internal fields.
Json fuer_oberflaeche(const Json& lage);

// The device facts `lage` weighs.
struct Eingaben {
  std::string installiert;
  std::string modus = "ask";
  std::string uebersprungen;
  std::string kanal = "stabil";
  std::string plan;
  std::string geraet;
  Json merk;  // null: none
  std::optional<double> jetzt;
  bool paket_bereit = false;
  bool feed_erreichbar = true;
  std::string sprache = "de";
};

// The rule set proper: what a policy block is, its state for this device
// and how the policy memory changes. The rule set is not part of this build
// yet; until it is handed in, no payload carries a usable policy, every
// device is in the state without policy and the memory stays as it is, so
// nothing locks or installs on a rule nobody checked.
struct Regeln {
  std::function<std::optional<Json>(const Json& payload)> aus_payload;
  std::function<Json(const Json& payload, const Eingaben& eingaben)> lage;
  std::function<Json(const Json& merk, const Json& block, std::optional<double> jetzt)> merk_kenntnis;
  std::function<Json(const Json& merk, const Json& block, int tage)> vorwarnung_gezeigt;
  std::function<std::pair<Json, bool>(const Json& merk, const Json& block, std::optional<double> jetzt)> aufschieben;
};

// The rule set in force; every member is set.
Regeln regeln();
// Hands in the rule set (members left empty keep the cautious ones above);
// meant for the start and for tests, before any evaluation runs.
void set_regeln(Regeln neu);

}  // namespace quorvel::update_richtlinie
