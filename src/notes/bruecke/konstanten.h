#pragma once

#include <nlohmann/json.hpp>

#include "notes/dashboard/seitenstand.h"

#include <array>
#include <string>
#include <string_view>

// What every part of the notes dashboard's bridge shares: the listening
// states, the page state file's name, the timer and toast times, the quiet
// notes-cloud states and the empty usage tables the usage view starts from.
// Fixed at load, never changed; users of a table take a copy.
// May include: the standard library, nlohmann/json and the dashboard view
// logic; no Qt.
namespace quorvel::sprachnotizen_bruecke {

inline constexpr std::array<std::string_view, 6> ZUSTAENDE{"aus",       "laedt",      "lauscht",
                                                           "nimmt_auf", "wertet_aus", "fehler"};
inline constexpr std::array<std::string_view, 4> MIKROFON_OFFEN{"laedt", "lauscht", "nimmt_auf", "wertet_aus"};
using notiz_dashboard::STAND_DATEI;
using notiz_dashboard::UEBERNOMMEN_HOECHSTENS;
inline constexpr std::array<std::string_view, 5> CLOUD_LEISE{"", "nicht_gekoppelt", "bereit", "aus", "offline"};

inline constexpr int SELBSTSTART_MS = 4000;
inline constexpr int TOAST_GESPEICHERT_MS = 4000;
inline constexpr int TOAST_HINWEIS_MS = 5000;
inline constexpr int TOAST_RUECKGAENGIG_MS = 8000;
inline constexpr int HERVORHEBUNG_MS = 2400;
inline constexpr int TEXT_SPEICHERN_MS = 800;
inline constexpr int WELLEN_BALKEN = 96;
inline constexpr int PEGEL_TAKT_MS = 50;
inline constexpr int VERBRAUCH_SICHTBAR_MS = 1000;
inline constexpr int ALTE_APP_TAKT_MS = 3000;
inline constexpr int GERAETE_TAKT_MS = 250;
// The device list's pace while no microphone is open.
inline constexpr int GERAETE_TAKT_RUHIG_MS = 2000;
// A burst of change notices ends in one reload after this quiet time.
inline constexpr int LESEN_MS = 40;
inline constexpr int LAUF_TAKT_MS = 250;

bool ist_zustand(std::string_view z) noexcept;
// A reported state as the bridge keeps it: anything unknown is "aus".
std::string zustand_oder_aus(std::string_view z);
bool mikrofon_offen(std::string_view z) noexcept;
bool cloud_leise(std::string_view z) noexcept;
// The device list's pace for a listening state.
int geraete_takt_ms(std::string_view z) noexcept;

// One not-yet-measured usage value named `name`.
nlohmann::ordered_json leer_wert(const std::string& name);
const nlohmann::ordered_json& VERBRAUCH_OBEN_LEER();
const nlohmann::ordered_json& VERBRAUCH_KACHELN_LEER();
const nlohmann::ordered_json& VERBRAUCH_GRAPH_LEER();
// The usage view a fresh bridge shows: copies of the three tables, empty
// part and run lists, no runs counted.
nlohmann::ordered_json verbrauch_leer();

}  // namespace quorvel::sprachnotizen_bruecke
