#include "dictation/audio/tor_frueh_ende.h"

#include <algorithm>
#include <cmath>

namespace quorvel::tor_frueh_ende {

FruehEnde::FruehEnde(erkenner::Erkenner& erkenner, double schwelle, int rate, double stimme_min_s)
    : erkenner_(erkenner),
      schwelle_(schwelle),
      rate_(rate == 0 ? 16000 : rate),
      stimme_min_s_(stimme_min_s) {}

void FruehEnde::zuruecksetzen() {
  treffer_ = 0;
  entschieden_ = false;
  abgekuerzt_ = false;
  erkenner_.zuruecksetzen();
}

std::pair<double, bool> FruehEnde::block(std::span<const float> samples, double zeit) {
  if (entschieden_) return {0.0, false};
  const auto answer = erkenner_.block(samples, zeit);
  if (answer.second) {
    float spitze = 0.0f;
    for (float s : samples) spitze = std::max(spitze, std::fabs(s));
    if (spitze >= schwelle_) ++treffer_;
    if (static_cast<double>(treffer_) * 512 / rate_ >= stimme_min_s_) {
      entschieden_ = true;
      abgekuerzt_ = true;
    }
  }
  return answer;
}

}  // namespace quorvel::tor_frueh_ende
