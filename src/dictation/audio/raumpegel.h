#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// A running estimate of the room's background noise from block peaks: the
// quietest bin of a time window, falling fast and rising slowly, and the
// automatic silence threshold that follows it.
namespace quorvel::raumpegel {

inline constexpr double FENSTER_S = 4.0;
inline constexpr double FACH_S = 0.1;
inline constexpr double TAU_FALLEND_S = 0.8;
inline constexpr double TAU_STEIGEND_S = 2.5;

// The calibration's bounds and the guards' default threshold; the guards
// and the calibration build on this component, so the values stand here.
inline constexpr double SCHWELLE_MIN = 0.004;
inline constexpr double SCHWELLE_MAX = 0.35;
inline constexpr double SCHWELLE_LUFT = 3.0;
inline constexpr double STILLE_SAMPLE_SPITZE = 0.03;

class RaumPegel {
 public:
  explicit RaumPegel(double fenster_s = FENSTER_S, double fach_s = FACH_S, double tau_fallend_s = TAU_FALLEND_S,
                     double tau_steigend_s = TAU_STEIGEND_S);

  double hinzufuegen(double spitze, double zeit);
  double wert() const { return _geglaettet.value_or(0.0); }
  bool bekannt() const { return _geglaettet.has_value(); }
  void zuruecksetzen();

  double fenster_s;
  double fach_s;
  double tau_fallend_s;
  double tau_steigend_s;

 private:
  std::deque<std::pair<std::int64_t, double>> _faecher;
  std::optional<double> _geglaettet;
  std::optional<double> _letzte_zeit;
};

double live_schwelle(double probe_schwelle, double raum_probe, double raum_jetzt, double leise_spitze);

}  // namespace quorvel::raumpegel
