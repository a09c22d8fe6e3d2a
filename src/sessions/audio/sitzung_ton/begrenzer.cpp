#include "sessions/audio/sitzung_ton/begrenzer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel::sitzung_ton {

Begrenzt begrenze(std::vector<float> x, int kanaele, double decke) {
  if (kanaele <= 0) throw std::invalid_argument("Kanalzahl muss positiv sein");
  const std::size_t k = static_cast<std::size_t>(kanaele);
  if (x.size() % k != 0) throw std::invalid_argument("Block passt nicht zur Kanalzahl");
  const std::size_t rahmen = x.size() / k;
  if (rahmen % BLOCK != 0) throw std::invalid_argument("Begrenzer braucht ganze Blöcke von 48 Rahmen");
  const std::size_t bloecke = rahmen / BLOCK;
  std::vector<float> spitze(bloecke, 0.0f);
  for (std::size_t i = 0; i < bloecke; ++i) {
    float s = 0.0f;
    for (std::size_t v = i * BLOCK * k; v < (i + 1) * BLOCK * k; ++v) s = std::max(s, std::abs(x[v]));
    spitze[i] = s;
  }
  if (bloecke == 0 || static_cast<double>(*std::max_element(spitze.begin(), spitze.end())) <= decke) {
    return {std::move(x), 1.0};
  }
  const float decke32 = static_cast<float>(decke);
  std::vector<float> g(bloecke);
  for (std::size_t i = 0; i < bloecke; ++i) g[i] = std::min(1.0f, decke32 / std::max(spitze[i], 1e-9f));
  const auto n = static_cast<std::ptrdiff_t>(bloecke);
  std::vector<float> gm(bloecke);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    float m = 1.0f;
    for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - NACH); j <= std::min(n - 1, i + VOR); ++j) {
      m = std::min(m, g[static_cast<std::size_t>(j)]);
    }
    gm[static_cast<std::size_t>(i)] = m;
  }
  std::vector<double> gs(bloecke);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    double summe = 0.0;
    for (std::ptrdiff_t j = i - GLATT; j <= i + GLATT; ++j) {
      summe += gm[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, n - 1))];
    }
    gs[static_cast<std::size_t>(i)] = summe / (2 * GLATT + 1);
  }
  const auto mitte = [](std::size_t i) { return static_cast<double>(BLOCK * i) + 23.5; };
  for (std::size_t f = 0; f < rahmen; ++f) {
    const double p = static_cast<double>(f);
    double gain;
    if (p <= mitte(0)) {
      gain = gs.front();
    } else if (p >= mitte(bloecke - 1)) {
      gain = gs.back();
    } else {
      const std::size_t i = static_cast<std::size_t>((p - 23.5) / BLOCK);
      const double t = (p - mitte(i)) / BLOCK;
      gain = gs[i] + (gs[i + 1] - gs[i]) * t;
    }
    const float g32 = static_cast<float>(gain);
    for (std::size_t c = 0; c < k; ++c) x[f * k + c] *= g32;
  }
  return {std::move(x), *std::min_element(gs.begin(), gs.end())};
}

}  // namespace quorvel::sitzung_ton
