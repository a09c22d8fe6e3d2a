#include "dictation/guards/speech_guard/bloecke.h"

#include "dictation/guards/speech_guard/stille.h"

#include <algorithm>

namespace quorvel::speech_guard {
namespace {

std::size_t samples_per_block(int samplerate, double block_s) {
  const double n = samplerate * block_s;
  return n >= 1.0 ? static_cast<std::size_t>(n) : 0;
}

// One portion as rows of n samples; a read of unexpected size block by block.
void portion_peaks(const ton::Ton& audio, std::size_t n, std::size_t b0, std::size_t b1,
                   Spitzen& out) {
  const ton::Stueck stueck = audio.lies(b0 * n, b1 * n);
  const std::span<const float> s = stueck.samples();
  if (s.size() == (b1 - b0) * n) {
    for (std::size_t row = 0; row < b1 - b0; ++row) out.push_back(_block_spitze(s.subspan(row * n, n)));
    return;
  }
  for (std::size_t i = b0 * n; i < b1 * n; i += n) {
    out.push_back(_block_spitze(audio.lies(i, i + n).samples()));
  }
}

}  // namespace

int bloecke_fuer(double seconds, double block_s) {
  return std::max(1, static_cast<int>(std::nearbyint(seconds / block_s)));
}

double _block_spitze(std::span<const float> schwanz) {
  float peak = 0.0f;
  for (float s : schwanz) peak = std::max(peak, std::fabs(s));
  return peak;
}

Spitzen _blockspitzen(const ton::Ton& audio, int samplerate, double block_s) {
  const std::size_t n = samples_per_block(samplerate, block_s);
  if (n == 0) return {};
  const std::size_t anzahl = audio.laenge() / n;
  Spitzen out;
  out.reserve(anzahl);
  const auto je_lesung = static_cast<std::size_t>(std::max(1.0, std::trunc(30.0 / block_s)));
  for (std::size_t b0 = 0; b0 < anzahl; b0 += je_lesung) {
    portion_peaks(audio, n, b0, std::min(b0 + je_lesung, anzahl), out);
  }
  return out;
}

Spitzen _spitzen_vom_ende(const ton::Ton& audio, std::size_t n, std::size_t anzahl) {
  Spitzen out;
  std::size_t ende = audio.laenge();
  for (std::size_t k = 0; k < anzahl && ende >= n; ++k) {
    out.push_back(_block_spitze(audio.lies(ende - n, ende).samples()));
    ende -= n;
  }
  return out;
}

std::size_t _klick_am_ende(const ton::Ton& audio, int samplerate, double schwelle, double stille_s) {
  const std::size_t n = samples_per_block(samplerate, STILLE_BLOCK_S);
  const auto klick = static_cast<std::size_t>(bloecke_fuer(KLICK_MAX_S, STILLE_BLOCK_S));
  const auto still = static_cast<std::size_t>(bloecke_fuer(stille_s, STILLE_BLOCK_S));
  if (n == 0 || audio.laenge() < n * (klick + still)) return 0;
  const Spitzen spitzen = _spitzen_vom_ende(audio, n, klick + still + 1);
  std::size_t laut = 0;
  while (laut < spitzen.size() && spitzen[laut] >= schwelle) ++laut;
  if (laut == 0 || laut > klick) return 0;
  for (std::size_t i = laut; i < std::min(spitzen.size(), laut + still); ++i) {
    if (spitzen[i] >= schwelle) return 0;
  }
  return laut * n;
}

double _endstille_s(const Spitzen& spitzen, double schwelle) {
  std::size_t count = 0;
  while (count < spitzen.size() && spitzen[spitzen.size() - 1 - count] < schwelle) ++count;
  return static_cast<double>(count) * STILLE_BLOCK_S;
}

double _mitte_sortiert(const Spitzen& werte) {
  const std::size_t m = werte.size() / 2;
  return werte.size() % 2 ? werte[m] : (werte[m - 1] + werte[m]) / 2.0;
}

double _mitte(Spitzen& werte) {
  std::sort(werte.begin(), werte.end());
  return _mitte_sortiert(werte);
}

double _getragener_boden(const Spitzen& spitzen) {
  Spitzen echte;
  for (double p : spitzen) {
    if (p > MESSBODEN) echte.push_back(p);
  }
  if (echte.empty()) return 0.0;
  const auto traeger = static_cast<std::size_t>(GRUND_TRAEGER);
  if (echte.size() < traeger) return *std::max_element(echte.begin(), echte.end());
  const std::size_t k =
      std::max(traeger, std::min(static_cast<std::size_t>(GRUND_LAUF), echte.size() / 4));
  double best = 0.0;
  for (std::size_t start = 0; start + k <= echte.size(); ++start) {
    Spitzen window(echte.begin() + start, echte.begin() + start + k);
    const double median = _mitte(window);
    if (start == 0 || median < best) best = median;
  }
  return best;
}

Spitzen _endstille_bloecke(const Spitzen& spitzen, double block_s) {
  if (spitzen.empty()) return {};
  const double boden = _getragener_boden(spitzen);
  const double grenze = std::max(MESSBODEN, boden * ENDSTILLE_MARGE);
  const int klick = bloecke_fuer(KLICK_MAX_S, block_s);
  std::size_t bis = spitzen.size();
  for (int skipped = 0; bis > 0 && spitzen[bis - 1] >= grenze && skipped < klick; ++skipped) --bis;
  const auto traeger = static_cast<std::size_t>(GRUND_TRAEGER);
  if (bis < traeger) return {};
  Spitzen lauf(spitzen.begin() + static_cast<long>(bis - traeger), spitzen.begin() + static_cast<long>(bis));
  std::sort(lauf.begin(), lauf.end());
  if (_mitte_sortiert(lauf) > std::max(MESSBODEN, boden * GRUND_SPERRE)) return {};
  if (lauf.back() > std::max(lauf.front(), MESSBODEN) * GRUND_SPREIZUNG) return {};
  long i = static_cast<long>(bis - traeger) - 1;
  while (i >= 0 && spitzen[static_cast<std::size_t>(i)] < _mitte_sortiert(lauf) * ENDSTILLE_MARGE) {
    const double p = spitzen[static_cast<std::size_t>(i)];
    lauf.insert(std::upper_bound(lauf.begin(), lauf.end(), p), p);
    --i;
  }
  const auto von = static_cast<std::size_t>(i + 1);
  if (static_cast<double>(bis - von) * block_s < GRUND_MIN_S) return {};
  return Spitzen(spitzen.begin() + static_cast<long>(von), spitzen.begin() + static_cast<long>(bis));
}

std::optional<double> _grundpegel(const Spitzen& spitzen, double block_s,
                                  std::optional<double> schwelle) {
  if (spitzen.empty()) return std::nullopt;
  const double gipfel = *std::max_element(spitzen.begin(), spitzen.end());
  Spitzen ende = _endstille_bloecke(spitzen, block_s);
  if (!ende.empty()) {
    const double grund = _mitte(ende);
    if (gipfel >= std::max(MESSBODEN, grund * GRUND_MARGE)) return grund;
  }
  if (gipfel < schwelle.value_or(stille_schwelle())) {
    Spitzen alle = spitzen;
    return _mitte(alle);
  }
  return std::nullopt;
}

double _ueber_dem_grund(double grund) { return std::max(MESSBODEN, grund * GRUND_MARGE); }

std::optional<double> _tonschwelle(const Spitzen& spitzen, double block_s,
                                   std::optional<double> schwelle) {
  const auto grund = _grundpegel(spitzen, block_s, schwelle);
  if (!grund) return std::nullopt;
  return _ueber_dem_grund(*grund);
}

}  // namespace quorvel::speech_guard
