#pragma once

#include "files/tonwerk/proben.h"
#include "files/tonwerk/schnitt.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::konverter::erkennung {
struct Erkannt;
}
namespace quorvel::konverter::ziele {
struct VideoPlan;
}
namespace quorvel::konverter::fehler {
class Abbruch;
}

// The workshop's streaming re-encoder: reads a source once, takes time
// ranges out of picture and sound, passes sound and pictures through hooks
// and writes the edited file.
namespace quorvel::tonwerk::pipeline {

struct TonZiel {
  std::string codec;
  int rate = 0;
  int kanaele = 0;
  std::optional<std::int64_t> bps;
  bool operator==(const TonZiel&) const = default;
};

// Sound chunk at the output rate and channels, and its position (samples
// handed to the sound path before it, counted before hook and cut).
using TonHook = std::function<Proben(Proben chunk, std::int64_t position)>;
// Paints in place onto a packed RGB picture of the plan's size at its time
// on the new time line.
using BildHook = std::function<void(std::uint8_t* rgb, int breite, int hoehe, int stride, double t)>;

struct Auftrag {
  const konverter::erkennung::Erkannt* e = nullptr;
  std::filesystem::path tmp;
  std::string container;
  const konverter::ziele::VideoPlan* video = nullptr;
  std::optional<TonZiel> ton;
  bool video_kopieren = false;
  schnitt::Bereiche entfernen;
  double uebergang_ms = schnitt::UEBERGANG_MS;
  TonHook ton_hook;
  std::function<std::optional<Proben>()> ton_ende;
  BildHook bild_hook;
  bool mit_tags = false;
  std::function<void(double)> fortschritt;
  const konverter::fehler::Abbruch* abbruch = nullptr;
  double von = 0.0;
  double bis = 1.0;
};

// Copying together with cuts, a picture hook or a video plan is refused
// with invalid_argument before the source is opened. "K-KEIN-BILD" when
// pictures are wanted and there are none (cover art does not count),
// "K-KEIN-TON" when neither stream was chosen; both before the output
// exists. A cancel stays KonverterAbbruch even when closing then fails.
void transkodiere(const Auftrag& a);

// The arithmetic of one pass, on its own.
// Progress for source time t; none when the duration is unknown.
std::optional<double> melde_wert(double t, double dauer, double von, double bis);
// Seam fade in samples: nearest (half to even) of ms × rate / 1000, never negative.
std::int64_t blende_fuer(double uebergang_ms, int rate);
// The new time line's time of the first sound sample, from the output start.
double ton_luecke(const schnitt::Bereiche& entfernen, double ton_t0, double t_start, bool kopie);
// Earliest start in seconds of the container (microseconds) or, without one,
// of the streams; never below 0.
double gemeinsamer_start(std::optional<std::int64_t> container_us, const std::vector<std::optional<double>>& stroeme);

}  // namespace quorvel::tonwerk::pipeline
