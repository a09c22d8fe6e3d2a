#include "dictation/engines/cpu_engine/stimmfilter.h"

#include <algorithm>
#include <cmath>

namespace quorvel::transcriber {

namespace {

constexpr std::size_t kRate = 16000;
constexpr std::size_t kFrame = 480;  // 30 ms
constexpr std::size_t kPolster = kRate / 5;  // 200 ms on each side
// Below this level a frame is never speech, however quiet the recording.
constexpr double kMindestpegel = 0.01;

std::vector<double> frame_pegel(std::span<const float> audio) {
  std::vector<double> pegel;
  for (std::size_t a = 0; a < audio.size(); a += kFrame) {
    auto frame = audio.subspan(a, std::min(kFrame, audio.size() - a));
    double summe = 0.0;
    for (float x : frame) {
      summe += static_cast<double>(x) * x;
    }
    pegel.push_back(std::sqrt(summe / static_cast<double>(frame.size())));
  }
  return pegel;
}

// Speech stands clearly above the recording's own noise floor.
double schwelle(std::vector<double> pegel) {
  auto zehntel = pegel.begin() + static_cast<std::ptrdiff_t>(pegel.size() / 10);
  std::nth_element(pegel.begin(), zehntel, pegel.end());
  return std::max(kMindestpegel, 3.0 * *zehntel);
}

}  // namespace

std::vector<Strecke> sprachstrecken(std::span<const float> audio, int min_stille_ms) {
  auto pegel = frame_pegel(audio);
  if (pegel.empty()) {
    return {};
  }
  const double grenze = schwelle(pegel);
  const auto luecke = static_cast<std::size_t>(std::max(0, min_stille_ms)) * kRate / 1000;
  std::vector<Strecke> strecken;
  for (std::size_t i = 0; i < pegel.size(); ++i) {
    if (pegel[i] < grenze) {
      continue;
    }
    std::size_t anfang = i * kFrame;
    std::size_t ende = std::min(audio.size(), (i + 1) * kFrame);
    if (!strecken.empty() && anfang - strecken.back().ende < luecke) {
      strecken.back().ende = ende;
    } else {
      strecken.push_back({anfang, ende});
    }
  }
  for (auto& s : strecken) {
    s.anfang = s.anfang > kPolster ? s.anfang - kPolster : 0;
    s.ende = std::min(audio.size(), s.ende + kPolster);
  }
  // Padding may make neighbours touch; they become one stretch.
  std::vector<Strecke> vereint;
  for (const auto& s : strecken) {
    if (!vereint.empty() && s.anfang <= vereint.back().ende) {
      vereint.back().ende = std::max(vereint.back().ende, s.ende);
    } else {
      vereint.push_back(s);
    }
  }
  return vereint;
}

Zeitachse::Zeitachse(std::vector<Strecke> strecken) : strecken_(std::move(strecken)) {}

std::vector<float> Zeitachse::zusammenfuegen(std::span<const float> audio) const {
  std::vector<float> sprache;
  for (const auto& s : strecken_) {
    sprache.insert(sprache.end(), audio.begin() + static_cast<std::ptrdiff_t>(s.anfang),
                   audio.begin() + static_cast<std::ptrdiff_t>(s.ende));
  }
  return sprache;
}

double Zeitachse::original(double sekunden) const {
  double rest = sekunden * static_cast<double>(kRate);
  for (const auto& s : strecken_) {
    double laenge = static_cast<double>(s.ende - s.anfang);
    if (rest <= laenge || &s == &strecken_.back()) {
      return (static_cast<double>(s.anfang) + rest) / static_cast<double>(kRate);
    }
    rest -= laenge;
  }
  return sekunden;
}

}  // namespace quorvel::transcriber
