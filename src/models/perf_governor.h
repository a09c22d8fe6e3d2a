#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "models/optimizer.h"

// The performance governor's judgement of live recognition while the user
// speaks: whether this machine may compute pieces during a recording, how
// long those pieces are, and when a stuttering recording stops it.
namespace quorvel::perf_governor {

inline constexpr int MIN_MESSUNGEN = 3;
inline constexpr int MITLAUF_STOERUNGEN_MAX = 2;
inline constexpr int MITLAUF_STOERUNGEN_DECKEL = MITLAUF_STOERUNGEN_MAX + 1;

// Above this window time (the bound of class D) the smaller model helps,
// not live recognition.
inline constexpr double MITLAUF_GRENZE_S = 12.0;
inline constexpr int MITLAUF_OVERFLOWS_MAX = 1;
inline constexpr double MITLAUF_MESSFENSTER_S = 20.0;
inline constexpr double MITLAUF_AUSSETZER_JE_MIN = 4.0;

struct MitlaufUrteil {
  bool an = false;
  std::string grund;
};

// `t_fenster`: compute seconds per 30-s window, 0 or less when never
// measured. Without `aufnahme_s` the recording length is not judged.
MitlaufUrteil mitlauf_gate(double t_fenster, std::optional<double> aufnahme_s, bool gewuenscht);

struct MitlaufSchwellen {
  double min_aufnahme_s;
  double min_chunk_s;
  double ziel_chunk_s;
};
MitlaufSchwellen mitlauf_schwellen(double t_fenster);

// The reason key when the recording stalled over `sekunden`, else none.
std::optional<std::string> aufnahme_gestoert(std::int64_t aussetzer, std::int64_t overflows, double sekunden);
// The stop of live recognition: the same rule over what was added since
// its first piece.
inline std::optional<std::string> mitlauf_abbruch(std::int64_t aussetzer, std::int64_t overflows, double sekunden) {
  return aufnahme_gestoert(aussetzer, overflows, sekunden);
}

}  // namespace quorvel::perf_governor
