#pragma once

#include "files/konverter/texte.h"

#include <chrono>
#include <functional>
#include <optional>

// Progress of one job: the callback type the converter's callers hand in,
// and the reporter that stands between the workers and that callback.
namespace quorvel::konverter::ausfuehrung {

// Seconds on the monotonic clock: the job's time and the reporter's throttle.
double monoton();

// The progress of the whole job (0 to 1), and optionally the text of the
// current phase. A callback without `phase` gets no phase texts.
struct Fortschritt {
  std::function<void(double wert)> wert;
  std::function<void(const texte::T& text)> phase;
  explicit operator bool() const { return static_cast<bool>(wert); }
};

// "Begrenzt und glättet den Fortschritt: nie rückwärts, nie öfter als nötig."
// Values are clamped to 0..1, never go backwards, and a rise below 0.005
// within 0.1 s is dropped (1.0 always passes); a phase text passes only when
// it changed. A failing callback never breaks the job: the value still
// counts as passed. One reporter per job, used on the job's thread.
class Melder {
 public:
  using Uhr = std::function<double()>;  // monotonic seconds
  explicit Melder(Fortschritt ziel = {}, Uhr uhr = {});

  void operator()(double wert);
  void phase(const texte::T& text);
  // This reporter as the progress parameter of a worker or a target.
  Fortschritt als_fortschritt();

 private:
  Fortschritt ziel_;
  Uhr uhr_;
  double letzter_ = -1.0;
  double zeit_ = 0.0;
  std::optional<texte::T> phase_zuletzt_;
};

}  // namespace quorvel::konverter::ausfuehrung
