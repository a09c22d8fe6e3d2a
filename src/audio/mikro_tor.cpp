#include "audio/mikro_tor.h"

#include <algorithm>
#include <cmath>

namespace quorvel::mikro_tor {

namespace {
long long ganz(double x) { return static_cast<long long>(std::nearbyint(x)); }
std::size_t fensterlaenge(int sr, double fenster_s) {
  return static_cast<std::size_t>(std::max(1LL, ganz(fenster_s * sr)));
}
}  // namespace

std::vector<float> fensterspitzen(std::span<const float> ton, int sr, double fenster_s) {
  const std::size_t n = fensterlaenge(sr, fenster_s);
  std::vector<float> aus((ton.size() + n - 1) / n, 0.0f);
  // Window by window: a division for every sample cost more than the rest
  // of the silence gate over a long take.
  for (std::size_t w = 0, ab = 0; w < aus.size(); ++w, ab += n) {
    float s = 0.0f;
    for (const float x : ton.subspan(ab, std::min(n, ton.size() - ab))) {
      const float a = std::fabs(x);
      if (a > s || std::isnan(a)) s = a;
    }
    aus[w] = s;
  }
  return aus;
}

std::vector<bool> offen_maske(std::span<const float> ton, double schwelle, int sr, const Zeiten& z) {
  const std::vector<float> spitzen = fensterspitzen(ton, sr, z.fenster_s);
  const long long w = static_cast<long long>(spitzen.size());
  std::vector<bool> offen(spitzen.size(), false);
  if (w == 0) return offen;
  const long long vor = std::max(0LL, ganz(z.vorlauf_s / z.fenster_s));
  const long long nach = std::max(0LL, ganz(z.halte_s / z.fenster_s));
  std::vector<long long> diff(spitzen.size() + 1, 0);
  for (long long j = 0; j < w; ++j) {
    if (!(spitzen[j] >= schwelle)) continue;
    diff[std::max(0LL, j - vor)] += 1;
    diff[std::min(w, j + nach + 1)] -= 1;
  }
  long long summe = 0;
  for (long long j = 0; j < w; ++j) {
    summe += diff[j];
    offen[j] = summe > 0;
  }
  return offen;
}

std::vector<float> huellkurve(std::span<const float> ton, double schwelle, int sr, const Zeiten& z) {
  if (ton.empty()) return {};
  const std::size_t n = fensterlaenge(sr, z.fenster_s);
  const std::vector<bool> offen = offen_maske(ton, schwelle, sr, z);
  const double boden = std::clamp(z.boden, 0.0, 1.0);
  std::vector<double> g(ton.size());
  for (std::size_t i = 0; i < ton.size(); ++i) g[i] = offen[i / n] ? 1.0 : boden;
  const std::size_t r = static_cast<std::size_t>(std::max(1LL, ganz(z.rampe_s * sr)));
  if (r > 1 && g.size() > 1) {
    const std::size_t links = r / 2;
    const std::size_t rechts = r - links - 1;
    // Running sum over the sequence extended by copies of its ends.
    std::vector<double> s(g.size() + links + rechts + 1, 0.0);
    for (std::size_t k = 0; k < g.size() + links + rechts; ++k) {
      const double v = k < links ? g.front() : (k - links < g.size() ? g[k - links] : g.back());
      s[k + 1] = s[k] + v;
    }
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = (s[i + r] - s[i]) / static_cast<double>(r);
  }
  std::vector<float> aus(g.size());
  for (std::size_t i = 0; i < g.size(); ++i) aus[i] = static_cast<float>(std::clamp(g[i], boden, 1.0));
  return aus;
}

audio::Ton anwenden(const audio::Ton& ton, std::optional<double> schwelle, int sr, const Zeiten& z) {
  if (!ton || ton->empty()) return ton;
  if (!schwelle || !std::isfinite(*schwelle) || *schwelle <= 0.0) return ton;
  const std::vector<float> g = huellkurve(*ton, *schwelle, sr, z);
  if (!g.empty() && *std::min_element(g.begin(), g.end()) >= 1.0f) return ton;
  auto aus = std::make_shared<std::vector<float>>(ton->size());
  for (std::size_t i = 0; i < ton->size(); ++i) (*aus)[i] = (*ton)[i] * g[i];
  return aus;
}

Bilanz bilanz(std::span<const float> ton, double schwelle, int sr, const Zeiten& z) {
  const int rate = sr > 0 ? sr : SR;
  const std::vector<float> spitzen = fensterspitzen(ton, rate, z.fenster_s);
  Bilanz b;
  if (spitzen.empty()) return b;
  b.gesamt_s = static_cast<double>(ton.size()) / rate;
  const auto laut = std::count_if(spitzen.begin(), spitzen.end(), [&](float s) { return s >= schwelle; });
  const std::vector<bool> offen = offen_maske(ton, schwelle, rate, z);
  const auto auf = std::count(offen.begin(), offen.end(), true);
  b.laut_s = std::min(b.gesamt_s, static_cast<double>(laut) * z.fenster_s);
  b.offen_s = std::min(b.gesamt_s, static_cast<double>(auf) * z.fenster_s);
  b.spitze = *std::max_element(spitzen.begin(), spitzen.end());
  b.alles_unter_marke = laut == 0;
  return b;
}

TorLive::TorLive(double h) : halte_s(std::max(0.0, h)) {}

bool TorLive::block(double spitze, double schwelle, double zeit) {
  if (schwelle > 0.0 && spitze >= schwelle) {
    _zuletzt_laut = zeit;
    return true;
  }
  if (!_zuletzt_laut) return false;
  return zeit - *_zuletzt_laut <= halte_s;
}

}  // namespace quorvel::mikro_tor
