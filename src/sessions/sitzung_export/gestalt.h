#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sessions/sitzung_export/ablage.h"

// What every transcript writer makes of its input: the sentences ordered
// with their times repaired, the speaker of each named, sentences joined
// into paragraphs, time marks, the header line and the headings.
namespace quorvel::sitzung_export {

inline constexpr const char* SPUR_MIKRO = "mikro";
inline constexpr const char* SPUR_DESKTOP = "desktop";
inline constexpr const char* SPUR_DATEI = "datei";
inline constexpr const char* SPUR_MARKE = "marke";
inline constexpr const char* SPRECHER_WORT = "Sprecher";
inline constexpr double ABSATZ_PAUSE_S = 2.5;
inline constexpr std::size_t ABSATZ_MAX = 700;

using Beschriftung = std::map<std::string, std::string>;
// The German headings: zusammenfassung, worum, punkte, aufgaben, text.
const Beschriftung& BESCHRIFTUNG();

// The options every writer takes besides its five leading values.
struct Optionen {
  std::string du = "Du";
  std::string andere = "Andere";
  Json zusammenfassung;  // the stored summary in export form, or null
  Json beschriftung;     // headings replacing the German ones, or null
  Json namen;            // speaker id ("S1") to the name the user gave, or null
  std::string sprecher_wort = SPRECHER_WORT;
  std::optional<std::string> stamm;  // a file name stem instead of title and date
};

struct Satz {
  std::string schluessel;  // "mikro", "desktop", "datei", "marke" or a speaker id
  double start = 0.0;
  double ende = 0.0;
  std::string text;  // cleaned, one line, never empty
};

struct Absatz {
  std::string sprecher;  // may be empty
  double start = 0.0;
  std::string text;
};

using Wer = std::function<std::string(const std::string& schluessel)>;

bool ist_sprecher_id(std::string_view s);

// The sentence records in order of their start (equal starts keep their
// order), empty texts dropped, unreadable times 0.
std::vector<Satz> _ordne(const Json& saetze);
Wer _wer_fn(std::string du, std::string andere, const Json& namen = nullptr,
            std::string wort = SPRECHER_WORT);
std::vector<Absatz> _absaetze(const Json& saetze, const Wer& wer);
// Whole seconds as hh:mm:ss, hours with at least two digits.
std::string _zeit(double sekunden);
// "2026-10-10 09:30 · 01:02:05"
std::string _kopfzeile(const std::tm& beginn, double dauer_s);
Beschriftung _beschrifte(const Json& beschriftung);

// Python's float() of a value: numbers, truth values and numeric text; none
// for anything else.
std::optional<double> als_zahl(const Json& wert);

}  // namespace quorvel::sitzung_export
