#include "core/qt/tokens.h"

#include <QString>
#include <QStringList>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel::ui::tokens {
namespace {

constexpr double STEP = 0.02;
// Below this brightest reference every surface counts as dark: pull upward.
constexpr double DUNKEL_GRENZE = 0.18;
constexpr std::string_view REFS_DARK[] = {"#07080D", "#13161E"};
constexpr std::string_view REFS_LIGHT[] = {"#F4F5F8", "#FFFFFF"};

// The fixed colours of one mode, in the palette's order without the accents.
struct Fest {
  std::string_view bg, surface, surface2, surface3, border, border_strong, highlight, text, text_muted, text_faint,
      success, warning, danger, info, gold, silver, bronze;
};
constexpr Fest DUNKEL{"#0A0B10", "#0F1117", "#13161E", "#191D27", "#1E222C", "#2D3340",
                      "rgba(255,255,255,0.05)", "#EDF0F5", "#9AA1AC", "#636A76", "#4ADE80", "#F59E0B",
                      "#F87171", "#60A5FA", "#FFD76A", "#C7CDD8", "#E8A06B"};
constexpr Fest HELL{"#F4F5F8", "#FBFBFD", "#FFFFFF", "#EEF0F5", "#E3E5EC", "#C9CEDA",
                    "rgba(255,255,255,0.9)", "#14161C", "#5D6470", "#8B909B", "#0F9D63", "#B45309",
                    "#DC2626", "#2563EB", "#B8860B", "#7C8494", "#A05F2C"};

std::string name_of(const QColor& c) { return c.name().toStdString(); }

// Hue and saturation of c with an achromatic colour read as hue 0, saturation 0.
void hsv_of(const QColor& c, float& h, float& s, float& v) {
  c.toHsv().getHsvF(&h, &s, &v);
  if (h < 0) {
    h = 0.0F;
    s = 0.0F;
  }
}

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
  hsv_of(c, hf, sf, vf);
  double h = hf, s = sf, v = vf;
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

std::vector<double> _refs(std::string_view mode) {
  const auto& refs = mode == "light" ? REFS_LIGHT : REFS_DARK;
  return {luminance(refs[0]), luminance(refs[1])};
}

std::string safe_accent(std::string_view accent, std::string_view mode) {
  QColor c = farbe(accent.empty() ? DEFAULT_ACCENT : accent);
  if (!c.isValid()) c = farbe(DEFAULT_ACCENT);
  return name_of(_pull(c, _refs(mode), CONTRAST_SURFACE));
}

std::string _accent_ink(const QColor& accent) {
  if (contrast_ratio(QColor(Qt::white), accent) >= CONTRAST_TEXT) return "#FFFFFF";
  float h = 0, s = 0, v = 0;
  hsv_of(accent, h, s, v);
  QColor start = QColor::fromHsvF(h, s, static_cast<float>(INK_V));
  return name_of(_pull(start, {luminance(accent)}, CONTRAST_TEXT));
}

AccentRamp _accent_ramp(std::string_view accent, std::string_view mode) {
  QColor c = farbe(safe_accent(accent, mode));
  bool dunkel = mode == "dark";
  QColor basis = dunkel ? c.lighter(160) : c.darker(105);
  return AccentRamp{
      .accent = name_of(c),
      .accent_hover = name_of(c.lighter(122)),
      .accent_active = name_of(c.darker(112)),
      .accent_soft = _rgba(name_of(c), dunkel ? 0.14 : 0.1),
      .accent_text = name_of(_pull(basis, _refs(mode), CONTRAST_TEXT)),
      .on_accent = _accent_ink(c),
  };
}

std::string _rgba(std::string_view hex_color, double alpha) {
  QColor c = farbe(hex_color);
  return fmt::format("rgba({},{},{},{:.2f})", c.red(), c.green(), c.blue(), alpha);
}

Palette palette(std::string_view mode, std::string_view accent) {
  AccentRamp a = _accent_ramp(accent, mode);
  bool hell = mode == "light";
  const Fest& f = hell ? HELL : DUNKEL;
  auto s = [](std::string_view v) { return std::string(v); };
  return Palette{
      .mode = hell ? "light" : "dark",
      .bg = s(f.bg),
      .surface = s(f.surface),
      .surface2 = s(f.surface2),
      .surface3 = s(f.surface3),
      .border = s(f.border),
      .border_strong = s(f.border_strong),
      .highlight = s(f.highlight),
      .text = s(f.text),
      .text_muted = s(f.text_muted),
      .text_faint = s(f.text_faint),
      .accent = a.accent,
      .accent_hover = a.accent_hover,
      .accent_active = a.accent_active,
      .accent_soft = a.accent_soft,
      .accent_text = a.accent_text,
      .on_accent = a.on_accent,
      .success = s(f.success),
      .warning = s(f.warning),
      .danger = s(f.danger),
      .info = s(f.info),
      .gold = s(f.gold),
      .silver = s(f.silver),
      .bronze = s(f.bronze),
  };
}

const std::string& feld(const Palette& p, std::string_view name) {
  const std::pair<std::string_view, const std::string*> felder[] = {
      {"mode", &p.mode},
      {"bg", &p.bg},
      {"surface", &p.surface},
      {"surface2", &p.surface2},
      {"surface3", &p.surface3},
      {"border", &p.border},
      {"border_strong", &p.border_strong},
      {"highlight", &p.highlight},
      {"text", &p.text},
      {"text_muted", &p.text_muted},
      {"text_faint", &p.text_faint},
      {"accent", &p.accent},
      {"accent_hover", &p.accent_hover},
      {"accent_active", &p.accent_active},
      {"accent_soft", &p.accent_soft},
      {"accent_text", &p.accent_text},
      {"on_accent", &p.on_accent},
      {"success", &p.success},
      {"warning", &p.warning},
      {"danger", &p.danger},
      {"info", &p.info},
      {"gold", &p.gold},
      {"silver", &p.silver},
      {"bronze", &p.bronze},
  };
  for (const auto& [n, wert] : felder) {
    if (n == name) return *wert;
  }
  throw std::invalid_argument("palette has no such field");
}

// QColor's parser knows no rgba() texts, and the translucent entries are
// written that way; painters need them with their alpha.
QColor qcolor(const Palette& p, std::string_view name) {
  QString text = QString::fromStdString(feld(p, name));
  if (text.startsWith(u"rgba(") && text.endsWith(u')')) {
    // QString's number parsing is locale-free, unlike sscanf once Qt set the locale.
    QStringList teile = text.mid(5, text.size() - 6).split(u',');
    if (teile.size() == 4) {
      QColor c(teile[0].toInt(), teile[1].toInt(), teile[2].toInt());
      c.setAlphaF(teile[3].toFloat());
      return c;
    }
  }
  return QColor(text);
}

}  // namespace quorvel::ui::tokens
