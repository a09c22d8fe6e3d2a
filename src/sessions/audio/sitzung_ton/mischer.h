#pragma once

#include <cstdint>
#include <utility>

#include "sessions/audio/sitzung_ton/leser.h"

// The user's file of a session: 48 kHz stereo, the high-passed and lifted
// microphone in the centre, the desktop in its own stereo, limited under a
// ceiling. Each piece is computed from the tracks alone with margins, so
// pieces may be computed on several threads and join without a seam.
namespace quorvel::sitzung_ton {

struct Stueck {
  std::vector<float> x;  // (b - a) × 2, interleaved
  double absenkung = 1.0;
};

class Mischer {
 public:
  // Either reader may be null; both deliver 48 kHz.
  Mischer(Leser* mikro, Leser* desktop, double faktor = 1.0);

  // Frames a .. b-1 (a a multiple of BLOCK) and the strongest reduction of
  // the widened piece. Changes nothing; safe on several threads at once
  // when the readers are.
  Stueck rechne(std::int64_t a, std::int64_t b) const;
  // The same, merging the reduction into staerkste_absenkung(); one thread.
  std::vector<float> lies(std::int64_t a, std::int64_t b);

  std::int64_t rahmen() const { return rahmen_; }
  double decke() const { return decke_; }
  double faktor() const { return faktor_; }
  double staerkste_absenkung() const { return staerkste_absenkung_; }
  // Merges a piece's reduction from rechne(); for callers that compute
  // pieces elsewhere and write them in order.
  void merke_absenkung(double absenkung) {
    if (absenkung < staerkste_absenkung_) staerkste_absenkung_ = absenkung;
  }

 private:
  Leser* mikro_;
  Leser* desktop_;
  double faktor_;
  std::int64_t rahmen_ = 0;
  double decke_;
  double staerkste_absenkung_ = 1.0;
};

}  // namespace quorvel::sitzung_ton
