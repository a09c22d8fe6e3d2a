#include "sessions/audio/sitzung_ton/umrechner.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/dsp/faltung.h"

namespace quorvel::sitzung_ton {
namespace {

std::int64_t lage_gerundet(std::int64_t rest, int aus, int lagen) {
  const double faktor = static_cast<double>(lagen) / aus;
  return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(rest) * faktor));
}

// Whole-number ratio: every target position is a whole source frame, so one
// FFT correlation per channel, every n-th value kept.
void ganzzahlig(std::span<const float> x, int kanaele, std::int64_t x_ab, std::int64_t j0,
                std::int64_t j1, int ein, int aus, const Tabelle& tab, std::vector<float>& raus) {
  const std::int64_t n_fach = ein / aus;
  const std::int64_t breit = 2 * tab.halb;
  const std::int64_t ab = j0 * n_fach - tab.halb + 1 - x_ab;
  const std::int64_t lang = (j1 - j0 - 1) * n_fach + breit;
  std::vector<float> spalte(static_cast<std::size_t>(lang));
  for (int k = 0; k < kanaele; ++k) {
    for (std::int64_t r = 0; r < lang; ++r) {
      spalte[static_cast<std::size_t>(r)] = x[static_cast<std::size_t>((ab + r) * kanaele + k)];
    }
    const auto voll = tab.korrelation->voll(spalte);
    for (std::int64_t j = 0; j < j1 - j0; ++j) {
      raus[static_cast<std::size_t>(j * kanaele + k)] =
          static_cast<float>(voll[static_cast<std::size_t>(j * n_fach + breit - 1)]);
    }
  }
}

}  // namespace

std::int64_t _quelle(std::int64_t j, int ein, int aus, const Tabelle& tab) {
  const std::int64_t z = j * ein;
  std::int64_t i = z / aus;
  if (tab.teiler == 0) i += lage_gerundet(z % aus, aus, tab.lagen) / tab.lagen;
  return i;
}

std::vector<float> _werte(std::span<const float> x, int kanaele, std::int64_t x_ab, std::int64_t j0,
                          std::int64_t j1, int ein, int aus) {
  const auto tab = _tabelle(ein, aus);
  std::vector<float> raus(static_cast<std::size_t>(std::max<std::int64_t>(0, j1 - j0) * kanaele));
  if (j1 <= j0) return raus;
  if (ein % aus == 0) {
    ganzzahlig(x, kanaele, x_ab, j0, j1, ein, aus, *tab, raus);
    return raus;
  }
  const int breit = 2 * tab->halb;
  for (std::int64_t j = j0; j < j1; ++j) {
    const std::int64_t z = j * ein;
    std::int64_t i = z / aus;
    std::int64_t zeile;
    if (tab->teiler != 0) {
      zeile = (z % aus) / tab->teiler;
    } else {
      const std::int64_t lage = lage_gerundet(z % aus, aus, tab->lagen);
      i += lage / tab->lagen;
      zeile = lage % tab->lagen;
    }
    const float* w = tab->zeile(static_cast<int>(zeile));
    const std::int64_t erste = i - tab->halb + 1 - x_ab;
    for (int k = 0; k < kanaele; ++k) {
      double summe = 0.0;
      for (int c = 0; c < breit; ++c) {
        summe += static_cast<double>(w[c]) * x[static_cast<std::size_t>((erste + c) * kanaele + k)];
      }
      raus[static_cast<std::size_t>((j - j0) * kanaele + k)] = static_cast<float>(summe);
    }
  }
  return raus;
}

Umrechner::Umrechner(int ein, int aus, int kanaele) : ein_(ein), aus_(aus), kanaele_(kanaele) {
  if (ein <= 0 || aus <= 0) throw std::invalid_argument("Abtastrate muss positiv sein");
  if (kanaele <= 0) throw std::invalid_argument("Kanalzahl muss positiv sein");
  if (ein_ == aus_) return;
  tab_ = _tabelle(ein_, aus_);
  halb_ = tab_->halb;
  rest_.assign(static_cast<std::size_t>(halb_) * kanaele_, 0.0f);
  rest_ab_ = -halb_;
}

std::vector<float> Umrechner::gib(std::span<const float> x, bool final) {
  if (x.size() % static_cast<std::size_t>(kanaele_) != 0) {
    throw std::invalid_argument("Block passt nicht zur Kanalzahl");
  }
  if (ein_ == aus_) return {x.begin(), x.end()};
  const std::int64_t neu = static_cast<std::int64_t>(x.size()) / kanaele_;
  std::vector<float> puffer = std::move(rest_);
  puffer.insert(puffer.end(), x.begin(), x.end());
  n_ein_ += neu;
  std::int64_t ziel;
  if (final) {
    // One frame more than the filter's half width: a phase rounded up to the
    // next source frame reaches that far.
    puffer.resize(puffer.size() + static_cast<std::size_t>(halb_ + 1) * kanaele_, 0.0f);
    ziel = static_cast<std::int64_t>(
        std::nearbyint(static_cast<double>(n_ein_) * aus_ / static_cast<double>(ein_)));
  } else {
    const std::int64_t letzter = n_ein_ - 1 - halb_;
    ziel = letzter >= 0 ? ((letzter + 1) * aus_ - 1) / ein_ + 1 : 0;
    // Where a rounded phase carries to the next source frame, that frame's
    // taps may not all be here yet: such a frame waits for the next call.
    while (ziel > n_aus_ && _quelle(ziel - 1, ein_, aus_, *tab_) + halb_ > n_ein_ - 1) --ziel;
  }
  ziel = std::max(ziel, n_aus_);
  std::vector<float> raus;
  if (ziel > n_aus_) {
    raus = _werte(puffer, kanaele_, rest_ab_, n_aus_, ziel, ein_, aus_);
    n_aus_ = ziel;
  }
  const std::int64_t ab = std::max(rest_ab_, (ziel * ein_) / aus_ - halb_ + 1);
  const std::int64_t puffer_ende = rest_ab_ + static_cast<std::int64_t>(puffer.size()) / kanaele_;
  const std::int64_t behalten_ab = std::min(ab, puffer_ende);
  rest_.assign(puffer.begin() + static_cast<std::ptrdiff_t>((behalten_ab - rest_ab_) * kanaele_), puffer.end());
  rest_ab_ = behalten_ab;
  return raus;
}

}  // namespace quorvel::sitzung_ton
