#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictation/nachbearbeitung_modell/messung.h"
#include "dictation/nachbearbeitung_modell/stufen.h"

// Where this machine belongs on the ladder, and why. Two shortfalls stay
// apart: too little speed or too few cores only make a rung slower (the user
// may still choose one rung above the carried one), a missing instruction
// set, free memory or disk space make it impossible.
namespace quorvel::nachbearbeitung_modell {

// The machine facts the rating decides on; 0, 0.0, false or none mean not
// measured, and an unmeasured fact never blocks a rung (but an unmeasured
// speed fails every model rung).
struct Umgebung {
  double gemm_gflops = 0.0;
  double ram_gb = 0.0;
  double ram_frei_gb = 0.0;
  int phys_kerne = 0;
  bool avx2 = false;
  std::int64_t platz_frei = 0;
  std::optional<bool> am_netz = std::nullopt;
  double vram_frei_gb = 0.0;  // never read: the stage computes on the processor
  std::string bench_status = {};
  double t_fenster_s = 0.0;
};

struct Einstufung {
  const Sprosse* sprosse = &SPROSSEN.front();  // the highest rung the machine carries
  std::vector<std::string> gruende = {};
  std::string fehlt_fuer_hoeher = {};
  std::string warnung = {};
  double gemm = 0.0;
  bool gemessen = false;
  int wahl_bis = 1;  // the highest rung the user may choose; 0 counts as the carried one

  std::string grund() const { return gruende.empty() ? std::string() : gruende.front(); }
};

// Reads the facts anew; each is guarded on its own. Measures the matrix
// speed when none is stored and `messen` allows it, without storing it.
// Raises std::invalid_argument for a stored speed or recognition time that
// is no number.
Umgebung umgebung_lesen(const nlohmann::ordered_json& cfg = nullptr, bool messen = true);
// The stored speed while the hardware fingerprint is unchanged, else a new
// measurement, stored through `schreibe` (speed, then fingerprint) unless it
// failed. The measurement takes a noticeable fraction of a second.
double gemm_bei_bedarf(const nlohmann::ordered_json& cfg, const Schreibe& schreibe);

// Empty when the machine carries the rung, else what it lacks.
std::string _traegt(const Sprosse& sp, const Umgebung& u);
// Empty when the rung is possible at all, perhaps slowly.
std::string _unmoeglich(const Sprosse& sp, const Umgebung& u);
const Sprosse& hoechste_sprosse(const Umgebung& u);
const Sprosse& hoechste_wahl(const Umgebung& u);

// Rates the given facts, or the machine's read from `cfg` (measuring
// allowed). Raises what umgebung_lesen raises.
Einstufung einstufung(const nlohmann::ordered_json& cfg = nullptr, const Umgebung* umgebung = nullptr);

// The highest rung number the user may choose; 1 without a rating.
inline int hoechste_wahl_nummer(const Einstufung* einst) {
  if (einst == nullptr) return 1;
  const int getragen = einst->sprosse->nummer;
  return einst->wahl_bis == 0 ? getragen : std::max(getragen, einst->wahl_bis);
}

// The rung that really computes for the cleanup group; rung 1 without a
// rating, with the cleanup off, or while the chosen rung's download was
// never agreed to or is not released.
const Sprosse& sprosse_von(const nlohmann::ordered_json& cl, const Einstufung* einst = nullptr);
inline const Sprosse& sprosse_von(const nlohmann::ordered_json& cl, const Einstufung& einst) {
  return sprosse_von(cl, &einst);
}

// The punctuation tab: visible rungs, the running one, the choice, which
// may be chosen and why the others may not.
nlohmann::ordered_json zeichen_stand(const nlohmann::ordered_json& cl, const Einstufung* einst = nullptr);

}  // namespace quorvel::nachbearbeitung_modell
