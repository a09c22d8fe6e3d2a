#include "dictation/audio/tor_frueh_ende.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dictation/audio/stimmerkenner.h"
#include "dictation/audio/wartbarer_faden.h"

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

std::unique_ptr<FruehEnde> umhuellen(erkenner::Erkenner* erkenner, double schwelle, int samplerate,
                                     double stimme_min_s) {
  if (!erkenner) return nullptr;
  return std::make_unique<FruehEnde>(*erkenner, schwelle, samplerate, stimme_min_s);
}

namespace {

std::mutex vorwaerm_sperre;
audio::WartbarerFaden& vorwaerm_faden() {
  static audio::WartbarerFaden faden;
  return faden;
}
std::atomic<bool> vorwaerm_gestartet{false};

}  // namespace

void vorwaermen() noexcept {
  try {
    std::lock_guard l(vorwaerm_sperre);
    if (vorwaerm_gestartet.exchange(true)) return;  // recorded before the start: a failed start is not retried
    vorwaerm_faden().starten(
        [] {
          try {
            stimmerkenner::_sitzung_laden();
          } catch (...) {
          }
        },
        "stimmerkenner-vorwaermen");
  } catch (...) {
  }
}

void warte_auf_vorwaermen(double sekunden) {
  if (!vorwaerm_gestartet) return;
  std::lock_guard l(vorwaerm_sperre);  // the thread is started under it, never held for long
  vorwaerm_faden().warten(std::max(0.0, sekunden));
}

}  // namespace quorvel::tor_frueh_ende
