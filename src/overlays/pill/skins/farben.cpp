#include "overlays/pill/skins/farben.h"

#include <QColor>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "core/qt/tokens.h"

namespace quorvel::ui::pill::skins {
namespace {

constexpr std::string_view PILL_BODY = "#181c2c";

const std::vector<double>& PILL_REFS() {
  static const std::vector<double> refs{tokens::luminance(PILL_BODY)};
  return refs;
}

constexpr double PILL_CONTRAST = tokens::CONTRAST_SURFACE;

int hex_ziffer(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ist_hex6(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return hex_ziffer(c) >= 0; });
}

int kanal(std::string_view paar) {
  int hoch = hex_ziffer(paar[0]);
  int tief = hex_ziffer(paar[1]);
  if (hoch < 0 || tief < 0) throw std::invalid_argument("no hexadecimal colour");
  return hoch * 16 + tief;
}

}  // namespace

const std::vector<std::pair<std::string, std::optional<Tripel>>>& COLOR_PRESETS() {
  static const std::vector<std::pair<std::string, std::optional<Tripel>>> presets{
      {"orig", std::nullopt},
      {"accent", std::nullopt},
      {"ocean", Tripel{"#38bdf8", "#6366f1", "#dbeafe"}},
      {"sunset", Tripel{"#f97316", "#ec4899", "#fde68a"}},
      {"emerald", Tripel{"#34d399", "#14b8a6", "#d1fae5"}},
      {"royal", Tripel{"#a855f7", "#6366f1", "#e9d5ff"}},
  };
  return presets;
}

std::string _shade(std::string_view hex_color, double factor) {
  std::string_view rest = hex_color.empty() ? tokens::DEFAULT_ACCENT : hex_color;
  rest.remove_prefix(std::min(rest.find_first_not_of('#'), rest.size()));
  if (rest.size() != 6) rest = tokens::DEFAULT_ACCENT.substr(1);
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    double c = kanal(rest.substr(2 * i, 2));
    double neu = factor < 1 ? c * factor : c + (255 - c) * (factor - 1);
    rgb[i] = std::clamp(static_cast<int>(neu), 0, 255);
  }
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
  return text;
}

std::string _lesbar(std::string_view hex_color) {
  QColor c(QString::fromUtf8(hex_color.data(), static_cast<qsizetype>(hex_color.size())));
  if (!c.isValid()) c = QColor(QString::fromUtf8(tokens::DEFAULT_ACCENT.data()));
  return tokens::_pull(c, PILL_REFS(), PILL_CONTRAST).name().toStdString();
}

Tripel accent_colors(std::string_view accent_hex) {
  std::string base = _lesbar(accent_hex.empty() ? tokens::DEFAULT_ACCENT : accent_hex);
  return {base, _lesbar(_shade(base, 0.6)), _lesbar(_shade(base, 1.6))};
}

std::optional<Tripel> resolve_preset(std::string_view preset, std::string_view accent_hex) {
  if (preset == "accent") return accent_colors(accent_hex);
  for (const auto& [schluessel, farben] : COLOR_PRESETS()) {
    if (schluessel == preset) return farben;
  }
  if (ist_hex6(preset)) return accent_colors("#" + std::string(preset));
  return std::nullopt;
}

}  // namespace quorvel::ui::pill::skins
