#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/mikro_geraete.h"

// What Windows itself says about the microphones: the active inputs and the
// default one, level and mute of one input, and whether its privacy
// switches let desktop programs record at all. Only reads, never raises;
// an answer it cannot get is "unknown", which is no fault. The one action
// opens one of two fixed settings pages.
namespace quorvel::mikro_windows {

inline constexpr const char* ERLAUBT = "erlaubt";
inline constexpr const char* GESPERRT = "gesperrt";
inline constexpr const char* UNBEKANNT = "unbekannt";
inline constexpr const char* SEITE_TON = "ms-settings:sound";
inline constexpr const char* SEITE_DATENSCHUTZ = "ms-settings:privacy-microphone";
inline constexpr const char* SEITEN[] = {SEITE_TON, SEITE_DATENSCHUTZ};

// Level (0..1 as Windows keeps it) and mute of one input; none: unknown.
struct Zustand {
  std::optional<double> pegel;
  std::optional<bool> stumm;
  bool operator==(const Zustand&) const = default;
};

struct Bild {
  std::vector<mikro_geraete::Endpunkt> endpunkte;
  Zustand zustand;
  bool lesbar = true;
  bool operator==(const Bild&) const = default;
};

// Every active capture endpoint and the state of `endpunkt_id` (the default
// input when empty). Sets up COM on the calling thread itself; call it on a
// worker thread.
Bild lies(const std::string& endpunkt_id = {});

// Opens exactly one of SEITEN; anything else starts nothing.
bool einstellung_oeffnen(const std::string& seite);

// Stands in for the registry: (hive "HKCU"/"HKLM", key, value name) -> the
// stored text, or none. May raise; that switch then counts as unread.
using Leser = std::function<std::optional<std::string>(const std::string& wurzel, const std::string& pfad,
                                                       const std::string& name)>;

// One denying switch (device, user, desktop programs) blocks; otherwise one
// allowing switch allows; otherwise unknown.
std::string zugriff(const Leser& lies_wert = {});

}  // namespace quorvel::mikro_windows
