#include "overlays/zielrahmen/farbe.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "overlays/zielrahmen/konstanten.h"

namespace quorvel::zielrahmen {
namespace {

constexpr double DUNKEL_GRENZE = 0.18;  // references darker than this: lift the accent
constexpr double GRAU_GRENZE = 0.0001;  // channels this close: no hue

bool ist_hex(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }

int hex_wert(char32_t c) {
  if (c <= U'9') return static_cast<int>(c - U'0');
  return static_cast<int>((c | 0x20) - U'a') + 10;
}

}  // namespace

double kontrast(const Rgb& a, const Rgb& b) {
  const double la = intern::lum(a), lb = intern::lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string safe_accent(std::optional<std::string_view> farbe) {
  const std::array<Rgb, 2> refs{intern::col(REF_GRUND), intern::col(REF_KARTE)};
  auto [h, s, v] = intern::hsv(intern::col(farbe));
  const bool dunkel = std::max(intern::lum(refs[0]), intern::lum(refs[1])) < DUNKEL_GRENZE;
  const auto besteht = [&](const Rgb& c) {
    return std::all_of(refs.begin(), refs.end(), [&](const Rgb& r) { return kontrast(c, r) >= ZIEL_GRAFIK; });
  };
  const int schritte = static_cast<int>(std::nearbyint(1.0 / SCHRITT)) + 1;
  Rgb kandidat = intern::from_hsv(h, s, v);
  for (int n = 0; n < schritte; ++n) {
    if (besteht(kandidat)) return intern::hex(kandidat);
    if (dunkel && v < 1.0)
      v = std::min(1.0, v + SCHRITT);
    else if (!dunkel && v > 0.0)
      v = std::max(0.0, v - SCHRITT);
    else
      break;
    kandidat = intern::from_hsv(h, s, v);
  }
  if (dunkel) {
    for (int n = 0; n < schritte; ++n) {
      if (besteht(kandidat)) return intern::hex(kandidat);
      if (s <= 0.0) break;
      s = std::max(0.0, s - SCHRITT);
      kandidat = intern::from_hsv(h, s, v);
    }
  }
  return intern::hex(kandidat);
}

namespace intern {

double modulo(double a, double b) {
  double r = std::fmod(a, b);
  if (r != 0.0 && (r < 0.0) != (b < 0.0)) r += b;
  return r;
}

Rgb col(std::optional<std::string_view> h) {
  std::u32string t = text::from_utf8(text::strip_utf8(h.value_or("")));
  t.erase(0, std::min(t.size(), t.find_first_not_of(U'#')));
  if (t.size() == 8) t.erase(0, 2);
  if (t.size() != 6 || !std::all_of(t.begin(), t.end(), ist_hex)) t = U"1B4DFF";
  const auto paar = [&](std::size_t i) { return (hex_wert(t[i]) * 16 + hex_wert(t[i + 1])) / 255.0; };
  return {paar(0), paar(2), paar(4)};
}

std::string hex(const Rgb& c) {
  const auto byte = [](double x) { return static_cast<int>(std::nearbyint(std::clamp(x, 0.0, 1.0) * 255.0)); };
  return fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
}

std::uint32_t bgr(std::string_view farbe) {
  const Rgb c = col(farbe);
  const auto byte = [](double x) { return static_cast<std::uint32_t>(std::nearbyint(x * 255.0)); };
  return (byte(c.b) << 16) | (byte(c.g) << 8) | byte(c.r);
}

Hsv hsv(const Rgb& c) {
  const double mx = std::max({c.r, c.g, c.b});
  const double mn = std::min({c.r, c.g, c.b});
  const double d = mx - mn;
  double h = 0.0;
  if (d > GRAU_GRENZE) {
    if (mx == c.r)
      h = modulo((c.g - c.b) / d, 6.0);
    else if (mx == c.g)
      h = (c.b - c.r) / d + 2.0;
    else
      h = (c.r - c.g) / d + 4.0;
    h /= 6.0;
    if (h < 0.0) h += 1.0;
  }
  return {h, mx > 0.0 ? d / mx : 0.0, mx};
}

Rgb from_hsv(double h, double s, double v) {
  const long long k = static_cast<long long>(h * 6.0);
  const long long i = ((k % 6) + 6) % 6;
  const double f = h * 6.0 - static_cast<double>(k);
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

double lum(const Rgb& c) {
  const auto linear = [](double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

}  // namespace intern
}  // namespace quorvel::zielrahmen
