#pragma once

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/texte.h"
#include "files/konverter/ziele.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The video worker's own decisions, apart from the loop: the cap of
// "klein" and the passes that reach a target size.
namespace quorvel::konverter::medien::video {

// To the nearest whole number (halves to even), an odd one lowered by 1.
int gerade_(double n);

// The bit rate "klein" is held to for encoders that work by bit rate: 85 %
// of the source's average total rate less the sound; none where it applies not.
std::optional<std::int64_t> klein_grenze(const erkennung::Erkannt& e, const ziele::Ziel& ziel,
                                         const ziele::VideoPlan& p);

// One encode with a plan into the part file within a progress band; answers
// the length reached. `erster` tells the first pass (the only one that
// converts a piece).
using Pass = std::function<double(const ziele::VideoPlan& p, double von, double bis, bool erster)>;
struct Paesse {
  double erreicht = 0.0;
  std::vector<texte::T> hinweise;
};
// The first pass and, with a target size, up to two more, judged by the
// real size of the written file.
Paesse paesse(const ziele::VideoPlan& p, const Pass& pass, const std::function<std::uint64_t()>& groesse,
              const fehler::Abbruch& abbruch);

}  // namespace quorvel::konverter::medien::video
