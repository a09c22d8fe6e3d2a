#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/einstellungen.h"
#include "dictation/audio/eingabegeraet.h"

// The stored microphone choice (a device number and an identifier of name
// and host API) resolved against the current device list, so that a choice
// opens exactly its microphone or visibly nothing; and the process-wide
// finding of what the last opening really used.
namespace quorvel::audio_wahl {

using Json = nlohmann::ordered_json;

inline constexpr const char* K_WAHL = "input_device";
inline constexpr const char* K_KENNUNG = "input_device_kennung";

inline constexpr const char* STAND_STANDARD = "standard";
inline constexpr const char* STAND_GENAU = "genau";
inline constexpr const char* STAND_GEWANDERT = "gewandert";
inline constexpr const char* STAND_GELERNT = "gelernt";
inline constexpr const char* STAND_MEHRDEUTIG = "mehrdeutig";
inline constexpr const char* STAND_WEG = "weg";
inline constexpr const char* STAND_LEER = "leer";
inline const std::set<std::string> STAENDE_MERKBAR{STAND_GENAU, STAND_GEWANDERT, STAND_GELERNT, STAND_MEHRDEUTIG};

struct Wahl {
  std::optional<int> nummer;
  std::string name;
  std::string stand = STAND_STANDARD;
  std::optional<Json> kennung;
  std::string gewuenscht;
  std::vector<int> zwillinge;

  bool sicher() const;
  bool verloren() const { return stand == STAND_WEG || stand == STAND_LEER; }
  bool operator==(const Wahl&) const = default;
};

std::string vergleichsname(const Json& name);
std::optional<Json> kennung_von(const Json& geraet);
bool passt(const Json& kennung, const Json& geraet);
std::optional<int> _nummer(const Json& wert);

// Never raises and writes nothing; `geraete` is an array of device entries
// (anything else counts as empty, entries that are no objects are ignored).
Wahl aufloesen(const Json& gewuenscht, const Json& kennung, const Json& geraete);
Json als_json(const std::vector<audio::Eingabegeraet>& geraete);
Wahl aus_config(const config::Quelle& cfg, const Json& geraete);
// Writes number and identifier back when there is something to remember
// and it differs from what is stored; never saves.
bool merken(config::Einstellungen& cfg, const std::optional<Wahl>& wahl);

// The state alone, for the first-start check's registration.
std::string stand_aus_config(const config::Quelle& cfg, const Json& geraete);

struct Laufend {
  std::string name;
  std::string hostapi;
  std::string erwartet;
  bool fehlt = false;
  double zeit = 0.0;
};
void laufend_setzen(const std::string& name = {}, const std::string& hostapi = {},
                    const std::string& erwartet = {}, bool fehlt = false);
Laufend laufend();

}  // namespace quorvel::audio_wahl
