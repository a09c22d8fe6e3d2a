#include "ui/widgets/tokens.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace quorvel::ui::tokens {
namespace {

constexpr double STEP = 0.02;
// Below this brightest reference every surface counts as dark: pull upward.
constexpr double DUNKEL_GRENZE = 0.18;

double channel(double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double ratio_of(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

bool enough(const QColor& c, const std::vector<double>& refs, double ratio) {
  double lc = luminance(c);
  return std::all_of(refs.begin(), refs.end(), [&](double r) { return ratio_of(lc, r) >= ratio; });
}

}  // namespace

QColor farbe(std::string_view text) { return QColor(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))); }

double luminance(const QColor& color) {
  QColor rgb = color.toRgb();
  return 0.2126 * channel(rgb.red() / 255.0) + 0.7152 * channel(rgb.green() / 255.0) +
         0.0722 * channel(rgb.blue() / 255.0);
}

double luminance(std::string_view color) { return luminance(farbe(color)); }

double contrast_ratio(const QColor& a, const QColor& b) { return ratio_of(luminance(a), luminance(b)); }

double contrast_ratio(std::string_view a, std::string_view b) { return contrast_ratio(farbe(a), farbe(b)); }

QColor _pull(const QColor& c, const std::vector<double>& refs, double ratio) {
  float hf = 0, sf = 0, vf = 0;
  c.toHsv().getHsvF(&hf, &sf, &vf);
  double h = hf, s = sf, v = vf;
  if (h < 0) {
    h = 0.0;
    s = 0.0;
  }
  bool up = refs.empty() || *std::max_element(refs.begin(), refs.end()) < DUNKEL_GRENZE;
  const int versuche = static_cast<int>(1.0 / STEP) + 1;
  auto kandidat = [&] { return QColor::fromHsvF(static_cast<float>(h), static_cast<float>(s), static_cast<float>(v)); };
  for (int i = 0; i < versuche; ++i) {
    QColor cur = kandidat();
    if (enough(cur, refs, ratio)) return cur;
    if (up && v < 1.0) {
      v = std::min(1.0, v + STEP);
    } else if (!up && v > 0.0) {
      v = std::max(0.0, v - STEP);
    } else {
      break;
    }
  }
  if (up) {
    for (int i = 0; i < versuche; ++i) {
      QColor cur = kandidat();
      if (enough(cur, refs, ratio)) return cur;
      if (s <= 0.0) break;
      s = std::max(0.0, s - STEP);
    }
  }
  return kandidat();
}

}  // namespace quorvel::ui::tokens
