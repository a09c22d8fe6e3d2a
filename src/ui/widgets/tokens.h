#pragma once

#include <QColor>

#include <string_view>
#include <vector>

// The contrast arithmetic of the interface (relative luminance and contrast
// ratio after WCAG 2.1) and the pull that moves a colour just far enough to
// stay visible on given surfaces, so a user's colour choice stays
// recognisable instead of being replaced.
namespace quorvel::ui::tokens {

inline constexpr std::string_view DEFAULT_ACCENT = "#1B4DFF";
// Least contrast of a non-text surface against its background.
inline constexpr double CONTRAST_SURFACE = 3.0;

// A colour text ("#rrggbb" or a colour name) read with QColor's parser; an
// invalid colour when it does not parse.
QColor farbe(std::string_view text);

// A text is read with QColor's parser; one that does not parse counts as
// black, as QColor's channels then are.
double luminance(const QColor& color);
double luminance(std::string_view color);
inline double luminance(const char* color) { return luminance(std::string_view(color)); }

// 1 .. 21, the same in both orders.
double contrast_ratio(const QColor& a, const QColor& b);
double contrast_ratio(std::string_view a, std::string_view b);
inline double contrast_ratio(const char* a, const char* b) {
  return contrast_ratio(std::string_view(a), std::string_view(b));
}

// An opaque colour of c's hue that reaches `ratio` against every reference
// luminance in `refs`: value first (up when every reference is dark), then
// saturation, in steps of 0.02; c itself when it already does, else the last
// candidate tried.
QColor _pull(const QColor& c, const std::vector<double>& refs, double ratio);

}  // namespace quorvel::ui::tokens
