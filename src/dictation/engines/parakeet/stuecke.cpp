#include "dictation/engines/parakeet/stuecke.h"

#include <algorithm>
#include <cmath>

namespace quorvel::parakeet {

namespace {

// Middle of the earliest quietest frame of the window [a, b); the frames'
// mean absolute amplitudes are compared, never an RMS.
std::size_t leisester_punkt(std::span<const float> wav, std::size_t a, std::size_t k, std::size_t fenster) {
  std::size_t beste = 0;
  double beste_energie = 0.0;
  for (std::size_t j = 0; j < k; ++j) {
    double summe = 0.0;
    for (float x : wav.subspan(a + j * fenster, fenster)) {
      summe += std::fabs(static_cast<double>(x));
    }
    double energie = summe / static_cast<double>(fenster);
    if (j == 0 || energie < beste_energie) {
      beste = j;
      beste_energie = energie;
    }
  }
  return a + beste * fenster + fenster / 2;
}

}  // namespace

std::vector<Grenze> stuecke(std::span<const float> wav, double ziel_s, double spanne_s) {
  const std::size_t n = wav.size();
  if (n == 0) {
    return {};
  }
  const auto ziel_n = std::max<std::size_t>(1, static_cast<std::size_t>(std::max(0.0, ziel_s) * ABTASTRATE));
  const auto spanne_n = std::min(ziel_n, static_cast<std::size_t>(std::max(0.0, spanne_s) * ABTASTRATE));
  const auto fenster = std::max<std::size_t>(1, static_cast<std::size_t>(ENERGIE_FENSTER_S * ABTASTRATE));

  std::vector<std::size_t> grenzen{0};
  std::size_t pos = 0;
  while (n - pos > ziel_n + spanne_n) {
    std::size_t a = pos + ziel_n - spanne_n;
    std::size_t b = std::min(n, pos + ziel_n + spanne_n);
    std::size_t k = (b - a) / fenster;
    std::size_t schnitt = k < 2 ? pos + ziel_n : leisester_punkt(wav, a, k, fenster);
    if (schnitt <= pos) {
      schnitt = pos + ziel_n;
    }
    grenzen.push_back(schnitt);
    pos = schnitt;
  }
  grenzen.push_back(n);

  std::vector<Grenze> paare;
  for (std::size_t i = 0; i + 1 < grenzen.size(); ++i) {
    paare.emplace_back(grenzen[i], grenzen[i + 1]);
  }
  return paare;
}

}  // namespace quorvel::parakeet
