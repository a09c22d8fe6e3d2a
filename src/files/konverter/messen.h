#pragma once

#include "files/konverter/fehler.h"
#include "files/konverter/ziele.h"

#include <cstdint>
#include <optional>

// The output size told before the start by converting a real piece of the
// file and scaling up: a picture window, three seconds of media, a small
// document whole. Pictures stay in memory, media and documents go into a
// throw-away folder ("quorvel-groesse-...") that is always removed; nothing
// is written beside the source.
namespace quorvel::konverter::messen {

inline constexpr double PROBE_SEKUNDEN = 3.0;
inline constexpr double PROBE_PIXEL = 1000000;
inline constexpr std::uint64_t MAX_DOKUMENT_PROBE = 3000000;

// Measured where a sample is possible, else the rule of thumb (`gemessen`
// false); exact cases come back as the rule of thumb marked measured. Any
// failure of the sample falls back; a cancel raises KonverterAbbruch.
ziele::Schaetzung schaetze_gemessen(const ziele::Erkannt& e, const ziele::Ziel& ziel, const ziele::Optionen& opt = {},
                                    const std::optional<ziele::Faehigkeiten>& f = std::nullopt,
                                    const std::optional<fehler::Abbruch>& abbruch = std::nullopt);

// Two significant digits, a tie to the even multiple; below 100 unchanged.
std::int64_t gerundet(double b);
ziele::Schaetzung ergebnis(double b, double spanne = 1.35);

// The centre window of about PROBE_PIXEL pixels of a large picture, and the
// factor by which its encoded size is scaled up; pictures up to 1.2 times
// that are encoded whole (factor 1).
struct Fenster {
  int x0, y0, breite, hoehe;
  double faktor;
};
Fenster probe_fenster(int breite, int hoehe);

// The middle piece of a playing time: start, length and scale-up length.
struct Stueck {
  double von;
  double laenge;
  double gesamt;
};
Stueck probe_stueck(double dauer, bool gif);

}  // namespace quorvel::konverter::messen
