#pragma once

#include <optional>
#include <span>
#include <vector>

#include "dictation/audio/normalisiere_pegel.h"

// The noise gate of manual sensitivity: what stays below the user's mark is
// damped to a floor (never to zero). It sees a whole stretch at once, so it
// opens a lead before the first loud window and protects word beginnings.
namespace quorvel::mikro_tor {

inline constexpr int SR = 16000;
inline constexpr double FENSTER_S = 0.02;
inline constexpr double VORLAUF_S = 0.2;
inline constexpr double HALTE_S = 0.45;
inline constexpr double RAMPE_S = 0.015;
inline constexpr double BODEN = 0.01;

struct Zeiten {
  double fenster_s = FENSTER_S;
  double vorlauf_s = VORLAUF_S;
  double halte_s = HALTE_S;
  double rampe_s = RAMPE_S;
  double boden = BODEN;
};

// Peaks of windows of fenster_s; a shorter rest is a window of its own.
std::vector<float> fensterspitzen(std::span<const float> ton, int sr = SR, double fenster_s = FENSTER_S);
std::vector<bool> offen_maske(std::span<const float> ton, double schwelle, int sr = SR, const Zeiten& z = {});
std::vector<float> huellkurve(std::span<const float> ton, double schwelle, int sr = SR, const Zeiten& z = {});
// The same pointer when there is nothing to do (no audio, no usable mark,
// open throughout); else a new array. Never writes its input.
audio::Ton anwenden(const audio::Ton& ton, std::optional<double> schwelle, int sr = SR, const Zeiten& z = {});

struct Bilanz {
  double gesamt_s = 0.0;
  double laut_s = 0.0;
  double offen_s = 0.0;
  double spitze = 0.0;
  bool alles_unter_marke = false;
  bool operator==(const Bilanz&) const = default;
};
Bilanz bilanz(std::span<const float> ton, double schwelle, int sr = SR, const Zeiten& z = {});

// A light that is on while the user is heard and for halte_s after.
class TorLive {
 public:
  explicit TorLive(double halte_s = HALTE_S);
  void zuruecksetzen() { _zuletzt_laut.reset(); }
  bool block(double spitze, double schwelle, double zeit);
  double halte_s;

 private:
  std::optional<double> _zuletzt_laut;
};

}  // namespace quorvel::mikro_tor
