#pragma once

#include "notes/verbrauch/werte.h"

#include <optional>

// Samples as the tests need them: a total and the two clocks, nothing else.
namespace quorvel::sprachnotizen::verbrauch::testbau {

inline Probe probe(double unix, double sek, Werte gesamt, bool diktat = false) {
  Probe p;
  p.unix = unix;
  p.sek = sek;
  p.gesamt = gesamt;
  p.diktat = diktat;
  return p;
}

// A sample whose one quantity `g` has the value `v` (absent stays absent for
// the graphics quantities; the always-present ones read 0 then).
inline Probe mit_wert(double unix, double sek, int g, std::optional<double> v, bool diktat = false) {
  Werte w;
  switch (g) {
    case RAM: w.ram = v.value_or(0.0); break;
    case RESERVIERT: w.reserviert = v.value_or(0.0); break;
    case CPU: w.cpu = v.value_or(0.0); break;
    case GPU: w.gpu = v; break;
    default: w.vram = v; break;
  }
  return probe(unix, sek, w, diktat);
}

}  // namespace quorvel::sprachnotizen::verbrauch::testbau
