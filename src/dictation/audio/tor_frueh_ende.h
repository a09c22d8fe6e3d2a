#pragma once

#include <memory>

#include "dictation/audio/erkenner.h"

// Early exit for the voice verdict: stands in for a detector and stops asking
// its model once enough loud voice was heard that the verdict is sure. It
// counts exactly as the verdict does (flagged piece whose peak reaches the
// threshold, hits × 512 / rate seconds), so the verdict stays the same.
namespace quorvel::tor_frueh_ende {

class FruehEnde : public erkenner::Erkenner {
 public:
  // `stimme_min_s`: the seconds of loud voice that decide the verdict.
  // A rate of 0 counts as 16000.
  FruehEnde(erkenner::Erkenner& erkenner, double schwelle, int rate, double stimme_min_s);

  bool verfuegbar() const override { return erkenner_.verfuegbar(); }
  void zuruecksetzen() override;
  std::pair<double, bool> block(std::span<const float> samples, double zeit) override;
  bool abgekuerzt() const override { return abgekuerzt_; }
  std::exception_ptr ausfall() const override { return erkenner_.ausfall(); }

 private:
  erkenner::Erkenner& erkenner_;
  double schwelle_;
  int rate_;
  double stimme_min_s_;
  long treffer_ = 0;
  bool entschieden_ = false;
  bool abgekuerzt_ = false;
};

// A wrapper around `erkenner`; none for none.
std::unique_ptr<FruehEnde> umhuellen(erkenner::Erkenner* erkenner, double schwelle, int samplerate,
                                     double stimme_min_s);

// Loads the voice model's shared session on a background thread
// "stimmerkenner-vorwaermen", at most once per process; never raises.
void vorwaermen() noexcept;
// Waits up to `sekunden` for that thread when one was started.
void warte_auf_vorwaermen(double sekunden = 10.0);

}  // namespace quorvel::tor_frueh_ende
