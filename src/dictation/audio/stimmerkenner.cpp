#include "dictation/audio/stimmerkenner.h"

#include <algorithm>
#include <cmath>

namespace quorvel::stimmerkenner {

std::vector<float> auf_16k(std::span<const float> samples, int samplerate) {
  if (samplerate == SAMPLERATE || samples.empty()) return {samples.begin(), samples.end()};
  const double laenge = static_cast<double>(samples.size());
  const auto n = static_cast<std::int64_t>(std::nearbyint(laenge * SAMPLERATE / samplerate));
  if (n <= 0) return {};
  std::vector<float> out(static_cast<std::size_t>(n));
  for (std::int64_t j = 0; j < n; ++j) {
    const double x = static_cast<double>(j) / static_cast<double>(n) * laenge;  // in source samples
    const auto links = static_cast<std::size_t>(x);
    if (links + 1 >= samples.size()) {
      out[static_cast<std::size_t>(j)] = samples.back();
      continue;
    }
    const double anteil = x - static_cast<double>(links);
    out[static_cast<std::size_t>(j)] =
        static_cast<float>(samples[links] + (samples[links + 1] - samples[links]) * anteil);
  }
  return out;
}

Stimmerkenner::Stimmerkenner(std::shared_ptr<const Stimmmodell> modell, int samplerate)
    : modell_(std::move(modell)), samplerate_(samplerate == 0 ? SAMPLERATE : samplerate) {
  zuruecksetzen();
}

void Stimmerkenner::zuruecksetzen() {
  zustand_.assign(modell_ ? modell_->zustand_groesse() : 0, 0.0f);
  kontext_.assign(KONTEXT_SAMPLES, 0.0f);
  rest_.clear();
  stimme_ = false;
  letzte_stimme_.reset();
  ausfall_ = nullptr;
}

// Runs the whole pieces of `puffer`; the leftover becomes the remainder only
// when every run succeeded.
double Stimmerkenner::judge_pieces(std::vector<float> puffer) {
  double best = 0.0;
  std::size_t used = 0;
  std::vector<float> eingabe(EINGANG_SAMPLES);
  while (puffer.size() - used >= STUECK_SAMPLES) {
    std::copy(kontext_.begin(), kontext_.end(), eingabe.begin());
    std::copy_n(puffer.begin() + static_cast<std::ptrdiff_t>(used), STUECK_SAMPLES, eingabe.begin() + KONTEXT_SAMPLES);
    best = std::max(best, modell_->wahrscheinlichkeit(eingabe, zustand_));
    std::copy(eingabe.end() - KONTEXT_SAMPLES, eingabe.end(), kontext_.begin());
    used += STUECK_SAMPLES;
  }
  rest_.assign(puffer.begin() + static_cast<std::ptrdiff_t>(used), puffer.end());
  return best;
}

std::pair<double, bool> Stimmerkenner::block(std::span<const float> samples,
                                             double zeit) noexcept {
  if (!verfuegbar()) return {0.0, false};
  try {
    std::vector<float> puffer = rest_;
    const std::vector<float> neu = auf_16k(samples, samplerate_);
    puffer.insert(puffer.end(), neu.begin(), neu.end());
    const double p = judge_pieces(std::move(puffer));
    if (p >= SCHWELLE) {
      stimme_ = true;
      letzte_stimme_ = zeit;
    } else if (stimme_ && letzte_stimme_ && zeit - *letzte_stimme_ > NACHHALTEN_S) {
      stimme_ = false;
    }
    return {p, stimme_};
  } catch (...) {
    // A detector that cannot measure has not heard silence: it drops out, and
    // its callers take their level rule instead of a "no voice" from it.
    ausfall_ = std::current_exception();
  }
  return {0.0, false};
}

}  // namespace quorvel::stimmerkenner
