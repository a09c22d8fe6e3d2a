#pragma once

#include <QColor>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The contrast arithmetic of the interface (relative luminance and contrast
// ratio after WCAG 2.1) and the pull that moves a colour just far enough to
// stay visible on given surfaces, so a user's colour choice stays
// recognisable instead of being replaced.
namespace quorvel::ui::tokens {

// The accents the settings offer, in their order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> ACCENT_CHOICES{{
    {"kobalt", "#1B4DFF"},
    {"violett", "#8B5CF6"},
    {"smaragd", "#10B981"},
    {"bernstein", "#F59E0B"},
    {"rose", "#EC4899"},
    {"cyan", "#06B6D4"},
}};
inline constexpr std::string_view DEFAULT_ACCENT = "#1B4DFF";
// Least contrast of a non-text surface against its background.
inline constexpr double CONTRAST_SURFACE = 3.0;
// Least contrast of text: accent text on the surfaces, the label on the accent.
inline constexpr double CONTRAST_TEXT = 4.5;
// HSV value at which the search for a dark label starts.
inline constexpr double INK_V = 0.16;

struct Space {
  int xs, sm, md, lg, xl, xxl;
};
inline constexpr Space SPACE{4, 8, 12, 16, 24, 32};
struct Radius {
  int sm, md, lg, xl, pill;
};
inline constexpr Radius RADIUS{8, 11, 14, 18, 999};
struct Dur {
  int fast, base, slow;
};
inline constexpr Dur DUR{120, 180, 260};

inline constexpr std::string_view FONT_UI = "Inter";
inline constexpr std::string_view FONT_DISPLAY = "Instrument Serif";
inline constexpr std::string_view FONT_NUM = "Space Grotesk";
inline constexpr std::string_view FONT_FALLBACK = "Segoe UI";

// One mode's colours with one accent. Built once and never changed, so the
// theme can hand the same record to painters on any thread.
struct Palette {
  const std::string mode, bg, surface, surface2, surface3, border, border_strong, highlight, text, text_muted,
      text_faint, accent, accent_hover, accent_active, accent_soft, accent_text, on_accent, success, warning, danger,
      info, gold, silver, bronze;
};

// "light" gives the light palette, every other mode the dark one; the accent
// is clipped into the readable range of the mode (an empty or unparsable one
// becomes DEFAULT_ACCENT).
Palette palette(std::string_view mode = "dark", std::string_view accent = DEFAULT_ACCENT);

// The field called `name` as a colour; std::invalid_argument for a name that
// is no colour field.
QColor qcolor(const Palette& p, std::string_view name);
// The text of the field called `name`, the same error for an unknown name.
const std::string& feld(const Palette& p, std::string_view name);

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

// Luminances of the mode's reference surfaces: the light ones for exactly
// "light", else the dark ones.
std::vector<double> _refs(std::string_view mode);

// The accent pulled to CONTRAST_SURFACE against the mode's surfaces, as
// "#rrggbb"; an empty or unparsable accent counts as DEFAULT_ACCENT.
std::string safe_accent(std::string_view accent, std::string_view mode = "dark");

// The label colour on the accent: "#FFFFFF" where white is legible, else a
// dark tone of the accent's own hue.
std::string _accent_ink(const QColor& accent);

struct AccentRamp {
  std::string accent, accent_hover, accent_active, accent_soft, accent_text, on_accent;
};
AccentRamp _accent_ramp(std::string_view accent, std::string_view mode);

// "rgba(r,g,b,a.aa)" without blanks.
std::string _rgba(std::string_view hex_color, double alpha);

}  // namespace quorvel::ui::tokens
