#pragma once

#include "dictation/audio/erkenner.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The silence threshold in force, the energy gate and the voice verdict that
// decide before recognition whether anybody spoke at all.
namespace quorvel::speech_guard {

inline constexpr double STILLE_SAMPLE_SPITZE = 0.03;
inline constexpr std::size_t STIMME_STUECK = 512;
inline constexpr double STIMME_MIN_S = 0.15;
inline constexpr double LEISE_STIMME_MIN_S = 0.3;
inline constexpr double LEISE_BODEN = 0.004;

// Takes over a calibrated threshold; none, and anything outside (0, 1) or not
// a number, means back to the default.
void setze_stille_schwelle(std::optional<double> wert);
// The same for a threshold read as text from a configuration.
void setze_stille_schwelle(std::string_view wert);
// The threshold in force, read at every call.
double stille_schwelle();

// True when the raw peak lies strictly below the threshold; no peak: false.
bool is_probably_silence(std::optional<double> sample_spitze,
                         std::optional<double> schwelle = std::nullopt);

struct Stimmurteil {
  bool stimme = false;
  std::string regel;
  double spitze = 0.0;
  double schwelle = 0.0;
  double stimme_s = 0.0;
  double leise_s = 0.0;
  long bloecke = 0;
  double dauer_s = 0.0;
  std::string fehler;
  std::optional<bool> abgekuerzt;  // present (true) only when the detector stopped early
  // Set only by a microphone's own rules (manual mark, whisper mode): the
  // gate's numbers before the mark overruled them, and the energy rule's.
  std::optional<std::string> roh_regel;
  std::optional<double> roh_leise_s;
  std::optional<double> roh_stimme_s;
  std::optional<double> energie_s;
  std::optional<double> spreizung;  // may be +infinity
};

// `samplerate` 0 counts as 16000. Never throws once the detector is asked:
// a failing detector falls back to the energy rule ("pegel_nach_fehler").
Stimmurteil stimme_urteil(std::span<const float> samples, int samplerate, double schwelle,
                          erkenner::Erkenner* erkenner = nullptr);
bool stimme_ueber_schwelle(std::span<const float> samples, int samplerate, double schwelle,
                           erkenner::Erkenner* erkenner = nullptr);

}  // namespace quorvel::speech_guard
