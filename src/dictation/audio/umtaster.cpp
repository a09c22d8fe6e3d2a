#include "dictation/audio/umtaster.h"

#include <algorithm>
#include <cmath>

#include "dictation/audio/resample.h"

namespace quorvel::audio {

Umtaster::Umtaster(int rate) : rate_(rate) {}

std::vector<float> Umtaster::filtern(std::span<const float> roh, std::int64_t roh_ab, std::int64_t a,
                                     std::int64_t b, std::int64_t n_ein) const {
  if (rate_ > TARGET_SR) {
    // The piece with its context; outside the stream _falten counts zeros.
    const std::int64_t von = std::max<std::int64_t>(0, a - TIEFPASS_VORLAUF);
    const std::int64_t bis = std::min(n_ein, b + TIEFPASS_VORLAUF);
    const auto stueck = roh.subspan(static_cast<std::size_t>(von - roh_ab), static_cast<std::size_t>(bis - von));
    try {
      const auto gefiltert = _falten(stueck, *_tiefpass_daza(rate_));
      return {gefiltert.begin() + (a - von), gefiltert.begin() + (b - von)};
    } catch (...) {
      // this stretch goes on unfiltered: unfiltered beats no audio at all
    }
  }
  const auto quelle = roh.subspan(static_cast<std::size_t>(a - roh_ab), static_cast<std::size_t>(b - a));
  return {quelle.begin(), quelle.end()};
}

std::vector<float> Umtaster::interpolieren(const std::vector<float>& gefiltert, std::int64_t a, std::int64_t b,
                                           std::int64_t n_ein, bool final) {
  const double v = static_cast<double>(rate_) / TARGET_SR;
  const std::int64_t ziel =
      final ? static_cast<std::int64_t>(std::nearbyint(static_cast<double>(n_ein) / v))
            : (b < 1 ? 0 : static_cast<std::int64_t>(std::floor(static_cast<double>(b - 1) / v)) + 1);
  const std::int64_t j0 = ausgabe_;
  std::vector<float> raus;
  if (ziel <= j0) return raus;
  ausgabe_ = ziel;
  // The grid: naht_ at source a - 1 (left neighbour over the seam), then
  // the low-passed samples a .. b-1; positions beyond its end take the last.
  auto wert = [&](std::int64_t i) -> double {
    if (i >= b) i = b - 1;
    if (i < a) return a > 0 ? naht_ : gefiltert.front();
    return gefiltert[static_cast<std::size_t>(i - a)];
  };
  raus.reserve(static_cast<std::size_t>(ziel - j0));
  for (std::int64_t j = j0; j < ziel; ++j) {
    const double p = static_cast<double>(j) * v;
    const auto i = static_cast<std::int64_t>(p);
    const double links = wert(i);
    const double rechts = i + 1 < b ? wert(i + 1) : links;
    raus.push_back(static_cast<float>(links + (rechts - links) * (p - static_cast<double>(i))));
  }
  return raus;
}

std::vector<float> Umtaster::gib(std::span<const float> x, bool final) {
  std::vector<float> roh = std::move(rand_);
  roh.insert(roh.end(), x.begin(), x.end());
  const std::int64_t roh_ab = rand_ab_;
  const std::int64_t n_ein = roh_ab + static_cast<std::int64_t>(roh.size());
  const std::int64_t a = fertig_;
  const std::int64_t b = final ? n_ein : n_ein - TIEFPASS_VORLAUF;
  std::vector<float> raus;
  if (b > a) {
    const auto gefiltert = filtern(roh, roh_ab, a, b, n_ein);
    raus = interpolieren(gefiltert, a, b, n_ein, final);
    naht_ = gefiltert.back();
    fertig_ = b;
  }
  const auto behalten = std::min<std::size_t>(roh.size(), TIEFPASS_TAPS - 1);
  rand_.assign(roh.end() - static_cast<std::ptrdiff_t>(behalten), roh.end());
  rand_ab_ = n_ein - static_cast<std::int64_t>(behalten);
  return raus;
}

}  // namespace quorvel::audio
