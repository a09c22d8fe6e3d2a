#include "sessions/audio/sitzung_ton/leser.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sessions/audio/sitzung_ton/tabelle.h"
#include "sessions/audio/sitzung_ton/umrechner.h"

namespace quorvel::sitzung_ton {

Block Block::neu(std::vector<float> werte, int kanaele) {
  Block b;
  b.kanaele = kanaele;
  b.rahmen = static_cast<std::int64_t>(werte.size()) / kanaele;
  b.puffer = std::make_shared<const std::vector<float>>(std::move(werte));
  return b;
}

std::span<const float> Block::werte() const {
  if (!puffer) return {};
  return {puffer->data() + ab, static_cast<std::size_t>(rahmen * kanaele)};
}

LagerLeser::LagerLeser(TonLager& lager, int kanaele) : lager_(lager), kanaele_(kanaele) {
  if (kanaele <= 0) throw std::invalid_argument("Kanalzahl muss positiv sein");
  rahmen_ = lager_.len() / kanaele_;
}

Block LagerLeser::lies(std::int64_t a, std::int64_t b) {
  const std::int64_t n = std::max<std::int64_t>(0, b - a);
  std::vector<float> raus(static_cast<std::size_t>(n * kanaele_), 0.0f);
  const std::int64_t aa = std::max<std::int64_t>(0, a), bb = std::min(rahmen_, b);
  if (bb > aa) {
    const auto werte = lager_.read(aa * kanaele_, bb * kanaele_);
    const auto soll = static_cast<std::size_t>((bb - aa) * kanaele_);
    std::copy_n(werte.begin(), std::min(soll, werte.size()),
                raus.begin() + static_cast<std::ptrdiff_t>((aa - a) * kanaele_));
  }
  return Block::neu(std::move(raus), kanaele_);
}

Merker::Merker(Leser& leser) : leser_(leser), kanaele_(leser.kanaele()), rahmen_(leser.rahmen()) {}

Block Merker::lies(std::int64_t a, std::int64_t b) {
  if (b <= a) return Block::neu({}, kanaele_);
  if (!x_ || a < a_ || b > b_) {
    Block neu = leser_.lies(a, b);
    x_ = std::move(neu);
    a_ = a;
    b_ = b;
  }
  Block teil = *x_;
  teil.ab += static_cast<std::size_t>((a - a_) * kanaele_);
  teil.rahmen = b - a;
  return teil;
}

Block Mono::lies(std::int64_t a, std::int64_t b) {
  Block x = leser_.lies(a, b);
  if (x.kanaele == 1) return x;
  std::vector<float> raus(static_cast<std::size_t>(x.rahmen));
  for (std::int64_t r = 0; r < x.rahmen; ++r) {
    float summe = 0.0f;
    for (int k = 0; k < x.kanaele; ++k) summe += x(r, k);
    raus[static_cast<std::size_t>(r)] = summe / static_cast<float>(x.kanaele);
  }
  return Block::neu(std::move(raus), 1);
}

Umgerechnet::Umgerechnet(Leser& leser, int ein, int aus) : leser_(leser), ein_(ein), aus_(aus) {
  if (ein <= 0 || aus <= 0) throw std::invalid_argument("Abtastrate muss positiv sein");
  rahmen_ = static_cast<std::int64_t>(
      std::nearbyint(static_cast<double>(leser_.rahmen()) * aus_ / static_cast<double>(ein_)));
}

Block Umgerechnet::lies(std::int64_t a, std::int64_t b) {
  if (ein_ == aus_) return leser_.lies(a, b);
  const int k = kanaele();
  const std::int64_t n = std::max<std::int64_t>(0, b - a);
  std::vector<float> raus(static_cast<std::size_t>(n * k), 0.0f);
  const std::int64_t aa = std::max<std::int64_t>(0, a), bb = std::min(rahmen_, b);
  if (bb > aa) {
    const auto tab = _tabelle(ein_, aus_);
    const std::int64_t i0 = (aa * ein_) / aus_ - tab->halb + 1;
    // One frame more than the filter's half width for a phase rounded up to
    // the next source frame.
    const std::int64_t i1 = _quelle(bb - 1, ein_, aus_, *tab) + tab->halb + 1;
    const Block quelle = leser_.lies(i0, i1);
    const auto werte = _werte(quelle.werte(), k, i0, aa, bb, ein_, aus_);
    std::copy(werte.begin(), werte.end(), raus.begin() + static_cast<std::ptrdiff_t>((aa - a) * k));
  }
  return Block::neu(std::move(raus), k);
}

}  // namespace quorvel::sitzung_ton
