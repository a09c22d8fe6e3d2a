#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sessions/audio/sitzung_ton/leser.h"

// How loud the microphone track was: quarter-decibel histograms of the RMS
// and the peak of every 50 ms window, small enough for the session header,
// and the one gain for the whole file derived from them.
namespace quorvel::sitzung_ton {

inline constexpr int FENSTER = 2400;
inline constexpr double ANHEBUNG_ZIEL = 0.1;
inline constexpr double ANHEBUNG_MAX = 4.0;
inline constexpr double SPITZE_NACH = 0.7;
inline constexpr double RAUSCHEN_NACH = 0.004;
inline constexpr double KEINE_SPRACHE = 0.002;

// The loud-speech, noise-floor and peak levels (linear amplitudes).
struct Mass {
  double laut = 0.0;
  double grund = 0.0;
  double spitze = 0.0;
};
nlohmann::ordered_json als_json(const Mass& mass);

// A stand that does not read as integer steps 0 .. 480 with integer counts.
class UngueltigerPegelstand : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The save was cancelled (the interruption kind).
class SpeichernAbgebrochen : public std::runtime_error {
 public:
  SpeichernAbgebrochen() : std::runtime_error("Speichern abgebrochen") {}
};

class PegelZaehler {
 public:
  static constexpr int STUFEN = 4;
  static constexpr double UNTEN = -120.0;
  static constexpr int ANZAHL = 481;

  // Counts preset from `stand` ("rms", "spitze": step text -> count);
  // raises UngueltigerPegelstand for a stand it cannot read.
  explicit PegelZaehler(const nlohmann::json& stand = nullptr);

  // Counts the whole 50 ms windows of one piece; a partial tail is dropped.
  void nimm(std::span<const float> x);
  nlohmann::ordered_json stand() const;
  Mass mass() const;

  static int _stufe(double pegel);
  static double _anteil(const std::array<std::int64_t, ANZAHL>& zahlen, double prozent);

  const std::array<std::int64_t, ANZAHL>& rms() const { return rms_; }
  const std::array<std::int64_t, ANZAHL>& spitze() const { return spitze_; }

 private:
  std::array<std::int64_t, ANZAHL> rms_{};
  std::array<std::int64_t, ANZAHL> spitze_{};
};

struct MissOptionen {
  std::function<bool()> abbruch;
  std::function<void(double)> fortschritt;
};

// One counting pass over the first channel of a stored track, 30 s at a
// time. Raises SpeichernAbgebrochen when `abbruch` answers true before a
// piece; the reader's errors pass on.
Mass miss_mikro(Leser& leser, const MissOptionen& optionen = {});

// The gain (at least 1.0) that lifts loud speech towards -20 dBFS without
// pushing peaks past 0.7 or the noise floor past 0.004.
double anhebung(const Mass& mass);

}  // namespace quorvel::sitzung_ton
