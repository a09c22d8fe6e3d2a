#include "dictation/audio/normalisiere_pegel.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

namespace quorvel::audio {
namespace {

std::atomic<std::shared_ptr<const Vorstufe>> VORSTUFE;
std::atomic<double> PEGEL_FAKTOR{1.0};

bool leer(const Ton& audio) { return !audio || audio->empty(); }

// The 99th percentile, interpolated between the two neighbouring values.
double perzentil_99(std::vector<double> betraege) {
  const double pos = 0.99 * static_cast<double>(betraege.size() - 1);
  const auto unten = static_cast<std::size_t>(pos);
  std::nth_element(betraege.begin(), betraege.begin() + static_cast<std::ptrdiff_t>(unten),
                   betraege.end());
  const double a = betraege[unten];
  if (unten + 1 >= betraege.size()) return a;
  const double b = *std::min_element(betraege.begin() + static_cast<std::ptrdiff_t>(unten) + 1,
                                     betraege.end());
  return a + (b - a) * (pos - static_cast<double>(unten));
}

}  // namespace

void setze_vorstufe(Vorstufe vorstufe) {
  VORSTUFE.store(vorstufe ? std::make_shared<const Vorstufe>(std::move(vorstufe)) : nullptr);
}

void setze_pegel_faktor(double faktor) noexcept {
  PEGEL_FAKTOR.store(faktor > 0.0 ? faktor : 1.0);  // NaN compares false
}

void setze_pegel_faktor(std::string_view text) noexcept {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double wert = 0.0;
  const auto [ende, ec] = std::from_chars(text.data(), text.data() + text.size(), wert);
  const bool zahl = ec == std::errc() && ende == text.data() + text.size() && !text.empty();
  setze_pegel_faktor(zahl ? wert : 1.0);
}

double pegel_faktor() noexcept { return PEGEL_FAKTOR.load(std::memory_order_relaxed); }

Ton normalisiere_pegel(const Ton& eingabe, const PegelGrenzen& eingabe_grenzen) {
  if (leer(eingabe)) return eingabe;
  Ton audio = eingabe;
  PegelGrenzen g = eingabe_grenzen;
  if (const auto vorstufe = VORSTUFE.load()) {
    try {
      if (auto neu = (*vorstufe)(audio, g)) {
        audio = neu->audio;
        g = neu->grenzen;
      }
    } catch (...) {
      // The pre-stage only refines; its failure leaves the normaliser's inputs.
    }
    if (leer(audio)) return audio;
  }
  std::vector<double> betraege(audio->size());
  std::transform(audio->begin(), audio->end(), betraege.begin(),
                 [](float v) { return std::fabs(static_cast<double>(v)); });
  const double spitze = *std::max_element(betraege.begin(), betraege.end());
  const bool endlich = std::all_of(betraege.begin(), betraege.end(),
                                   [](double v) { return std::isfinite(v); });
  if (!endlich || !(spitze > 0.0)) return audio;
  const double bezug = perzentil_99(std::move(betraege));
  if (!std::isfinite(bezug) || bezug < g.min_bezug) return audio;
  const double gain = std::min({g.ziel / bezug, g.max_verstaerkung, g.clip_grenze / spitze});
  if (gain <= 1.0) return audio;
  const auto f = static_cast<float>(gain);
  auto out = std::make_shared<std::vector<float>>(audio->size());
  std::transform(audio->begin(), audio->end(), out->begin(), [f](float v) { return v * f; });
  return out;
}

}  // namespace quorvel::audio
