#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sessions/audio/sitzung_ton/tabelle.h"

// The streaming rate converter of session audio: blocks of frames × kanaele
// interleaved float32 go in at `ein` Hz, every target frame that can be
// computed with its full filter width comes out at `aus` Hz, whatever the
// cut of the blocks. One converter per stream, one thread at a time.
namespace quorvel::sitzung_ton {

// Target frames j0 .. j1-1 of a signal at `ein` converted to `aus`, from `x`
// (interleaved, `kanaele` columns) whose first frame is source frame `x_ab`.
// `x` must hold halb frames before and after every target position (one
// more on the right where the phases are rounded).
std::vector<float> _werte(std::span<const float> x, int kanaele, std::int64_t x_ab, std::int64_t j0,
                          std::int64_t j1, int ein, int aus);

// The integer source position of target frame j, after the carry of a phase
// rounded up to the next frame.
std::int64_t _quelle(std::int64_t j, int ein, int aus, const Tabelle& tab);

class Umrechner {
 public:
  // Raises std::invalid_argument for a rate or channel count below 1.
  Umrechner(int ein, int aus, int kanaele = 1);

  // `x` interleaved; `final` closes the stream and computes up to its end.
  // A size that is not a multiple of kanaele raises std::invalid_argument
  // and leaves the converter as it was.
  std::vector<float> gib(std::span<const float> x, bool final = false);

  int ein() const { return ein_; }
  int aus() const { return aus_; }
  int kanaele() const { return kanaele_; }
  // Held source frames (for tests of the hold-back).
  std::int64_t rest_ab() const { return rest_ab_; }
  std::int64_t rest_rahmen() const { return static_cast<std::int64_t>(rest_.size()) / kanaele_; }

 private:
  int ein_, aus_, kanaele_;
  std::shared_ptr<const Tabelle> tab_;
  int halb_ = 0;
  std::vector<float> rest_;
  std::int64_t rest_ab_ = 0;
  std::int64_t n_ein_ = 0;
  std::int64_t n_aus_ = 0;
};

}  // namespace quorvel::sitzung_ton
