#include "dictation/audio/stimmerkenner.h"

#include "core/logging.h"

#include <algorithm>
#include <cmath>

namespace quorvel::stimmerkenner {

std::vector<float> auf_16k(std::span<const float> samples, int samplerate) {
  if (samplerate == SAMPLERATE || samplerate <= 0 || samples.empty()) {
    return {samples.begin(), samples.end()};
  }
  const double step = static_cast<double>(samplerate) / SAMPLERATE;
  const auto count = static_cast<std::size_t>(samples.size() / step);
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double pos = i * step;
    const auto left = static_cast<std::size_t>(pos);
    const std::size_t right = std::min(left + 1, samples.size() - 1);
    const double share = pos - left;
    out[i] = static_cast<float>(samples[left] * (1.0 - share) + samples[right] * share);
  }
  return out;
}

Stimmerkenner::Stimmerkenner(std::shared_ptr<const Stimmmodell> modell, int samplerate)
    : modell_(std::move(modell)), samplerate_(samplerate) {
  zuruecksetzen();
}

void Stimmerkenner::zuruecksetzen() {
  zustand_.assign(modell_ ? modell_->zustand_groesse() : 0, 0.0f);
  kontext_.assign(KONTEXT_SAMPLES, 0.0f);
  rest_.clear();
  stimme_ = false;
  letzte_stimme_.reset();
}

double Stimmerkenner::judge_pieces() {
  double best = 0.0;
  std::size_t used = 0;
  std::vector<float> eingabe(KONTEXT_SAMPLES + STUECK_SAMPLES);
  while (rest_.size() - used >= STUECK_SAMPLES) {
    std::copy(kontext_.begin(), kontext_.end(), eingabe.begin());
    std::copy_n(rest_.begin() + used, STUECK_SAMPLES, eingabe.begin() + KONTEXT_SAMPLES);
    best = std::max(best, modell_->wahrscheinlichkeit(eingabe, zustand_));
    std::copy(eingabe.end() - KONTEXT_SAMPLES, eingabe.end(), kontext_.begin());
    used += STUECK_SAMPLES;
  }
  rest_.erase(rest_.begin(), rest_.begin() + used);
  return best;
}

std::pair<double, bool> Stimmerkenner::block(std::span<const float> samples,
                                             double zeit) noexcept {
  if (!modell_) return {0.0, false};
  try {
    const std::vector<float> neu = auf_16k(samples, samplerate_);
    rest_.insert(rest_.end(), neu.begin(), neu.end());
    const double p = judge_pieces();
    if (p >= SCHWELLE) {
      stimme_ = true;
      letzte_stimme_ = zeit;
    } else if (stimme_ && (!letzte_stimme_ || zeit - *letzte_stimme_ > NACHHALTEN_S)) {
      stimme_ = false;
    }
    return {p, stimme_};
  } catch (const std::exception& error) {
    logging::get("audio.stimme").warning("[stimme] detector failed: {}", error.what());
  } catch (...) {
    logging::get("audio.stimme").warning("[stimme] detector failed");
  }
  return {0.0, false};
}

}  // namespace quorvel::stimmerkenner
