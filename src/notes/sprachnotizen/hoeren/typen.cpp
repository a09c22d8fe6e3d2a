#include "notes/sprachnotizen/hoeren/hoeren.h"

#include <algorithm>
#include <cmath>

namespace quorvel::sprachnotizen::hoeren {

std::int64_t proben(double sekunden) {
  const double p = sekunden * wav::ABTASTRATE;
  if (!std::isfinite(p)) return 0;
  return static_cast<std::int64_t>(std::trunc(p));
}

LauschKonfig LauschKonfig::begrenzt() const {
  LauschKonfig k = *this;
  const double s = std::isfinite(stille_ende_s) ? stille_ende_s : 5.0;
  k.stille_ende_s = std::min(std::max(s, 0.5), 30.0);
  const double h = std::isfinite(hoechstdauer_s) ? hoechstdauer_s : 900.0;
  k.hoechstdauer_s = std::trunc(std::min(std::max(h, 5.0), 3600.0));
  return k;
}

Ring::Ring(std::size_t n) : daten_(std::max<std::size_t>(n, 1), 0.0f) {}

void Ring::leeren() {
  pos_ = 0;
  voll_ = 0;
}

void Ring::freigeben() {
  leeren();
  std::vector<float>(1, 0.0f).swap(daten_);
}

void Ring::anhaengen(std::span<const float> s) {
  const std::size_t n = daten_.size();
  const std::size_t l = s.size();
  if (l >= n) {
    std::copy(s.end() - static_cast<std::ptrdiff_t>(n), s.end(), daten_.begin());
    pos_ = 0;
    voll_ = n;
    return;
  }
  const std::size_t e = pos_ + l;
  if (e <= n) {
    std::copy(s.begin(), s.end(), daten_.begin() + static_cast<std::ptrdiff_t>(pos_));
  } else {
    const std::size_t k = n - pos_;
    std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k), daten_.begin() + static_cast<std::ptrdiff_t>(pos_));
    std::copy(s.begin() + static_cast<std::ptrdiff_t>(k), s.end(), daten_.begin());
  }
  pos_ = e % n;
  voll_ = std::min(n, voll_ + l);
}

Audio Ring::letzte(std::int64_t k_wunsch) const {
  const std::size_t k = static_cast<std::size_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(k_wunsch, voll_)));
  if (k == 0) return {};
  const std::size_t n = daten_.size();
  const std::size_t start = (pos_ + n - k) % n;
  Audio aus(k);
  if (start + k <= n) {
    std::copy_n(daten_.begin() + static_cast<std::ptrdiff_t>(start), k, aus.begin());
  } else {
    const std::size_t erst = n - start;
    std::copy_n(daten_.begin() + static_cast<std::ptrdiff_t>(start), erst, aus.begin());
    std::copy_n(daten_.begin(), k - erst, aus.begin() + static_cast<std::ptrdiff_t>(erst));
  }
  return aus;
}

void Aufnahmeteile::anhaengen(Audio block) {
  auto b = std::make_shared<const Audio>(std::move(block));
  std::lock_guard lock(mutex_);
  bloecke_.push_back(std::move(b));
}

std::vector<std::shared_ptr<const Audio>> Aufnahmeteile::bisher() const {
  std::lock_guard lock(mutex_);
  return bloecke_;
}

std::vector<std::shared_ptr<const Audio>> Aufnahmeteile::ab(std::size_t start) const {
  std::lock_guard lock(mutex_);
  if (start >= bloecke_.size()) return {};
  return {bloecke_.begin() + static_cast<std::ptrdiff_t>(start), bloecke_.end()};
}

std::size_t Aufnahmeteile::anzahl() const {
  std::lock_guard lock(mutex_);
  return bloecke_.size();
}

Mikro::Mikro(std::string n, std::string a, std::string s, double jetzt)
    : name(std::move(n)),
      art(std::move(a)),
      stand(std::move(s)),
      geoeffnet(jetzt),
      ring(static_cast<std::size_t>(proben(RING_S))),
      lebt(stand == OFFEN) {}

}  // namespace quorvel::sprachnotizen::hoeren
