#include "sessions/audio/sitzung_ton/mischer.h"

#include <algorithm>

#include "sessions/audio/sitzung_ton/begrenzer.h"
#include "sessions/audio/sitzung_ton/hochpass.h"

namespace quorvel::sitzung_ton {

Mischer::Mischer(Leser* mikro, Leser* desktop, double faktor)
    : mikro_(mikro), desktop_(desktop), faktor_(faktor),
      decke_(mikro ? DECKE_MISCHUNG : DECKE_ALLEIN) {
  if (mikro_) rahmen_ = std::max(rahmen_, mikro_->rahmen());
  if (desktop_) rahmen_ = std::max(rahmen_, desktop_->rahmen());
}

Stueck Mischer::rechne(std::int64_t a, std::int64_t b) const {
  const std::int64_t n = std::max<std::int64_t>(0, b - a);
  const std::int64_t von = a - RAND;
  const std::int64_t bis = a + (n + BLOCK - 1) / BLOCK * BLOCK + RAND;
  const auto laenge = static_cast<std::size_t>(bis - von);
  std::vector<float> mix(laenge * 2, 0.0f);
  if (desktop_) {
    const Block d = desktop_->lies(von, bis);
    for (std::size_t r = 0; r < laenge; ++r) {
      const auto z = static_cast<std::int64_t>(r);
      mix[2 * r] += d(z, 0);
      mix[2 * r + 1] += d(z, d.kanaele == 1 ? 0 : 1);
    }
  }
  if (mikro_) {
    const Block m = mikro_->lies(von - HP_VORLAUF, bis + HP_VORLAUF);
    std::vector<float> erster(static_cast<std::size_t>(m.rahmen));
    for (std::int64_t r = 0; r < m.rahmen; ++r) erster[static_cast<std::size_t>(r)] = m(r, 0);
    const auto hp = hochpass(erster, AUFNAHME_RATE);
    const float f = static_cast<float>(faktor_);
    for (std::size_t r = 0; r < laenge; ++r) {
      const float v = hp[r] * f;
      mix[2 * r] += v;
      mix[2 * r + 1] += v;
    }
  }
  Begrenzt begrenzt = begrenze(std::move(mix), 2, decke_);
  const auto anfang = begrenzt.x.begin() + 2 * RAND;
  return {std::vector<float>(anfang, anfang + 2 * n), begrenzt.staerkste};
}

std::vector<float> Mischer::lies(std::int64_t a, std::int64_t b) {
  Stueck s = rechne(a, b);
  staerkste_absenkung_ = std::min(staerkste_absenkung_, s.absenkung);
  return std::move(s.x);
}

}  // namespace quorvel::sitzung_ton
