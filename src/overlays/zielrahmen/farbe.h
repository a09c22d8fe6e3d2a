#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The frame's own colour toolkit: colour text, RGB and HSV triples, the
// Win32 COLORREF, WCAG contrast, and the accent pulled to 3:1 against the
// program's dark surfaces. Pure; shares nothing with the interface palette.
namespace quorvel::zielrahmen {

struct Rgb {
  double r, g, b;
  bool operator==(const Rgb&) const = default;
};
struct Hsv {
  double h, s, v;
};

// WCAG contrast ratio, 1..21, in either order.
double kontrast(const Rgb& a, const Rgb& b);

// `farbe` lifted (HSV value first, then saturation off; the hue never moves)
// until it reaches 3:1 against both reference surfaces, as "#rrggbb".
std::string safe_accent(std::optional<std::string_view> farbe);

namespace intern {

// The floored modulo, with the sign of the divisor.
double modulo(double a, double b);
// "#RRGGBB" in either case, blanks and leading "#" ignored, AARRGGBB without
// its alpha pair; anything else reads as #1B4DFF.
Rgb col(std::optional<std::string_view> h);
// "#rrggbb", components clamped, halves rounded to even.
std::string hex(const Rgb& c);
// 0x00BBGGRR of the colour text (unreadable text as col reads it).
std::uint32_t bgr(std::string_view farbe);
Hsv hsv(const Rgb& c);
Rgb from_hsv(double h, double s, double v);
// Relative luminance, with WCAG 2.0's first linearisation limit 0.03928.
double lum(const Rgb& c);

}  // namespace intern
}  // namespace quorvel::zielrahmen
