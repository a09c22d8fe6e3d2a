#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sessions/sitzung_ki/aufbereitung.h"
#include "sessions/sitzung_ki/ergebnisse.h"

// The tolerant reader between an AI answer and the strict checkers: finds
// the JSON objects and arrays of an answer in a fixed order of preference,
// repairing nothing but surplus commas, and the field readers the checkers
// share. Reason words are fixed words and field names, never content.
namespace quorvel::sitzung_ki {

inline constexpr std::size_t MAX_TITEL = 120;
inline constexpr std::size_t MAX_WORUM = 400;
inline constexpr std::size_t MAX_PUNKT = 400;
inline constexpr std::size_t MAX_KURZ = 600;
inline constexpr std::size_t MAX_WER = 60;
inline constexpr std::size_t MAX_FRAGE = 300;
inline constexpr std::size_t MAX_ANTWORT = 600;
inline constexpr std::size_t MAX_STICHPUNKT = 160;
inline constexpr std::size_t MAX_PUNKTE = 7;
inline constexpr std::size_t MAX_AUFGABEN = 50;
inline constexpr std::size_t MAX_KARTEN = 40;
inline constexpr std::size_t MAX_FOLIEN = 15;
inline constexpr std::size_t MAX_STICHPUNKTE = 6;
inline constexpr double UEBERHANG_S = 120.0;
inline constexpr double UEBERHANG_ANTEIL = 0.1;
// Longer answers are read only this far, so a hostile answer cannot hold a
// worker; no real answer of these shapes comes near it.
inline constexpr std::size_t MAX_ANTWORT_BYTES = 2 * 1024 * 1024;

// The JSON values beginning in `text`, front to back; `weiter` answers true
// to stop. Each bracket's extent is found once, so a long broken answer
// costs one pass plus the decoding of its candidates.
void _json_ab(std::string_view text, const std::function<bool(const Json&)>& weiter);
void _kandidaten(std::string_view antwort, const std::function<bool(const Json&)>& weiter);
// Every candidate, for inspection.
std::vector<Json> _kandidaten(std::string_view antwort);

// Calls `pruefe` with each candidate until one returns; raises Unbrauchbar
// with "empty_answer", "no_json", "malformed" or the last checker's reason.
void _lies_roh(std::string_view antwort, const std::function<void(const Json&)>& pruefe);

template <class R>
R _lies(std::string_view antwort, const std::function<R(const Json&)>& pruefer) {
  std::optional<R> ergebnis;
  _lies_roh(antwort, [&](const Json& wert) { ergebnis.emplace(pruefer(wert)); });
  return std::move(*ergebnis);
}

// Keys trimmed and lower-cased, the later of two equal keys winning;
// Unbrauchbar "not_an_object" for anything but an object.
Json _felder(const Json& wert);
// The value under the first present name (even null), or nullptr when none is.
const Json* _hole(const Json& felder, std::initializer_list<std::string_view> namen);
Json _wurzel(const Json& wert, std::string_view liste);
const Json& _liste(const Json& felder, std::initializer_list<std::string_view> namen);
std::optional<double> zeit_lesen(const Json& wert, double dauer_s);
std::optional<double> _zeit_von(const Json& felder, double dauer_s);
std::vector<Punkt> _punkte(const Json& roh, double dauer_s, std::size_t maximal);
std::optional<std::string> _art_aus(const Json& roh);
std::string _schluessel(std::string_view text);

}  // namespace quorvel::sitzung_ki
