#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The one transcoding loop behind video and sound conversion: at most one
// video and one sound stream, decoded, converted and encoded packet by
// packet with a cancel check before each, banded progress and piece mode.
namespace quorvel::konverter::medien {

struct Transkodierung {
  const erkennung::Erkannt* e = nullptr;
  std::filesystem::path tmp;
  std::string container;
  std::optional<ziele::VideoPlan> video;
  std::string ton_codec;  // empty: no sound in the output
  int ton_rate = 48000;
  int ton_kanaele = 2;
  std::optional<std::int64_t> ton_bps;
  bool mit_tags = false;
  double pass_von = 0.0;
  double pass_bis = 1.0;
  std::function<void(double)> fortschritt;
  const fehler::Abbruch* abbruch = nullptr;
  double von = 0.0;
  std::optional<double> laenge;
  int drehung = 0;
};

// Writes `tmp` anew and answers the length reached in seconds. Raises
// "K-KEIN-BILD" / "K-KEIN-TON" before the output exists, KonverterAbbruch on
// a cancel, and passes every FFmpeg failure on as its typed error; both
// files are closed on every way out, and a failure while closing never hides
// the first one.
double transkodieren(const Transkodierung& t);

// The loop's arithmetic, on its own so it can be checked by the numbers.
namespace takt {
struct Rate {
  int num;
  int den;
  bool operator==(const Rate&) const = default;
};
// fps × 1000 to the nearest whole number (halves to even) over 1000, in lowest terms.
Rate bildrate(double fps);
// The output slot of a frame `t` seconds in (t0 its first frame's time).
std::int64_t slot(double t, double t0, Rate r);
// The time of a frame without a time stamp: one slot after the last taken.
double ohne_zeit(std::int64_t letzter, Rate r, std::optional<double> t0);
// The caller's progress for `t` seconds of `dauer` within its band; none
// when the duration is unknown.
std::optional<double> band(double t, double dauer, double von, double bis);
// The silence in front of sound starting `ts` after the video's start:
// none up to 0.02 s.
std::optional<double> stille_vorne(double ts, double v_start);
// A sound frame that ends at or before the video's start is dropped.
bool endet_vor_video(double ts, int proben, int rate, double v_start);
}  // namespace takt

}  // namespace quorvel::konverter::medien
