#include "audio/mikro_fluestern.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/perzentil.h"
#include "dictation/audio/normalisiere_pegel.h"
#include "dictation/guards/speech_guard/stille.h"

namespace quorvel::mikro_fluestern {

const Grenzen WERK{static_cast<float>(audio::NORM_MIN_BEZUG),
                   static_cast<float>(audio::NORM_MAX_VERSTAERKUNG),
                   static_cast<float>(audio::NORM_ZIEL),
                   static_cast<float>(audio::NORM_CLIP_GRENZE),
                   static_cast<float>(speech_guard::LEISE_BODEN),
                   false,
                   0.0f};

double boden_in_kraft(std::optional<double> rauschboden) {
  const double b = rauschboden.value_or(0.0);
  if (!std::isfinite(b) || b <= 0.0) return RAUSCHBODEN_ANNAHME;
  return b;
}

std::shared_ptr<const Grenzen> grenzen(bool fluestern, std::optional<double> rauschboden) {
  // The factory record is never owned by a pointer: aliasing, not deleting.
  if (!fluestern) return std::shared_ptr<const Grenzen>(std::shared_ptr<const void>(), &WERK);
  const double boden = boden_in_kraft(rauschboden);
  return std::make_shared<const Grenzen>(Grenzen{
      static_cast<float>(std::min<double>(WERK.min_bezug, std::max(BEZUG_MIN, boden * BEZUG_UEBER_RAUSCHEN))),
      static_cast<float>(
          std::min(FLUESTER_MAX_VERSTAERKUNG, std::max<double>(WERK.max_verstaerkung, RAUSCHEN_NACH_ANHEBUNG / boden))),
      WERK.ziel,
      WERK.clip_grenze,
      static_cast<float>(std::min<double>(WERK.leise_boden, std::max(BEZUG_MIN, boden * 1.5))),
      true,
      static_cast<float>(boden)});
}

Energieurteil energie_urteil(std::span<const float> samples, int samplerate, std::optional<double> rauschboden,
                             const EnergieOptionen& opt) {
  const int sr = samplerate > 0 ? samplerate : 16000;
  Energieurteil u;
  u.boden = boden_in_kraft(rauschboden);
  if (samples.empty()) return u;
  const std::size_t n = ENERGIE_FENSTER;
  const std::size_t fenster = (samples.size() + n - 1) / n;
  std::vector<float> spitzen(fenster, 0.0f);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float a = std::fabs(samples[i]);
    float& s = spitzen[i / n];
    // A NaN sample never counts as loud.
    if (a > s) s = a;
  }
  u.bloecke = static_cast<long long>(fenster);
  const float schwelle = static_cast<float>(u.boden * opt.faktor);
  long long gezaehlt = 0;
  long long lauf = 0;
  for (std::size_t i = 0; i <= fenster; ++i) {
    if (i < fenster && spitzen[i] >= schwelle) {
      ++lauf;
      continue;
    }
    if (lauf >= ENERGIE_LAUF) gezaehlt += lauf;
    lauf = 0;
  }
  u.energie_s = static_cast<double>(gezaehlt) * static_cast<double>(n) / sr;
  std::vector<double> werte(spitzen.begin(), spitzen.end());
  std::sort(werte.begin(), werte.end());
  const double leise = zahl::perzentil_sortiert(werte, 10.0);
  const double laut = zahl::perzentil_sortiert(werte, 90.0);
  u.spreizung = leise > 0.0 ? laut / leise : std::numeric_limits<double>::infinity();
  if (u.energie_s < opt.min_s) return u;
  if (u.spreizung < opt.spreizung) {
    u.regel = R_GLEICHMAESSIG;
    return u;
  }
  u.stimme = true;
  u.regel = R_FLUESTERN;
  return u;
}

}  // namespace quorvel::mikro_fluestern
