#include "notes/sprachnotizen/mikrofon/umtaster.h"

#include <algorithm>
#include <cmath>

namespace quorvel::sprachnotizen::mikrofon {

Umtaster::Umtaster(double von, double nach)
    : von_(static_cast<long long>(von)),
      nach_(static_cast<long long>(nach)),
      schritt_(static_cast<double>(von_) / static_cast<double>(nach_)),
      breite_(von_ > nach_ ? std::max(1, static_cast<int>(std::nearbyint(schritt_))) : 1),
      filter_rest_(static_cast<std::size_t>(breite_ - 1), 0.0) {}

wav::Audio Umtaster::schieben(std::span<const float> block) {
  if (von_ == nach_) return wav::Audio(block.begin(), block.end());
  std::vector<double> p = std::move(puffer_);
  puffer_.clear();
  if (breite_ > 1) {
    std::vector<double> v(filter_rest_);
    v.insert(v.end(), block.begin(), block.end());
    const std::size_t w = static_cast<std::size_t>(breite_);
    for (std::size_t j = 0; j < block.size(); ++j) {
      double summe = 0.0;
      for (std::size_t m = j; m < j + w; ++m) summe += v[m];
      p.push_back(summe / static_cast<double>(w));
    }
    filter_rest_.assign(v.end() - static_cast<std::ptrdiff_t>(w - 1), v.end());
  } else {
    p.insert(p.end(), block.begin(), block.end());
  }
  if (p.size() < 2) {
    puffer_ = std::move(p);
    return {};
  }
  const double l = static_cast<double>(p.size() - 1);
  const long long n = t_ <= l ? static_cast<long long>(std::floor((l - t_) / schritt_)) + 1 : 0;
  if (n <= 0) {
    puffer_ = std::move(p);
    return {};
  }
  wav::Audio aus(static_cast<std::size_t>(n));
  for (long long i = 0; i < n; ++i) {
    const double q = t_ + static_cast<double>(i) * schritt_;
    const auto k = static_cast<std::size_t>(std::floor(q));
    if (k + 1 >= p.size()) {
      aus[static_cast<std::size_t>(i)] = static_cast<float>(p.back());
    } else {
      aus[static_cast<std::size_t>(i)] = static_cast<float>(p[k] + (q - static_cast<double>(k)) * (p[k + 1] - p[k]));
    }
  }
  const double naechste = t_ + static_cast<double>(n) * schritt_;
  const auto d = static_cast<std::size_t>(
      std::clamp<double>(std::floor(naechste) - 1, 0.0, static_cast<double>(p.size())));
  puffer_.assign(p.begin() + static_cast<std::ptrdiff_t>(d), p.end());
  t_ = naechste - static_cast<double>(d);
  return aus;
}

}  // namespace quorvel::sprachnotizen::mikrofon
