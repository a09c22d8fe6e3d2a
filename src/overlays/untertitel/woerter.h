#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The subtitle box's text rules: what the live preview adds to the fixed
// text, which words a correction changed, and the rich text the box lays out.
// Pure functions on UTF-8; none keeps state or needs Qt.
namespace quorvel::ui::untertitel {

inline constexpr const char* AKZENT = "#7aa2ff";
inline constexpr const char* LEISE = "#8b95a8";

// A word and its colour ("#rrggbb"); none takes the document's text colour.
struct FarbWort {
  std::string wort;
  std::optional<std::string> farbe;
  bool operator==(const FarbWort&) const = default;
};

// The text's words: maximal runs of characters that are no white space.
std::vector<std::string> woerter(std::string_view text);
// Words joined by single spaces.
std::string verbunden(const std::vector<std::string>& woerter);

// The words of `vorschau` after its overlap (1 to 12 words, compared by key)
// with the end of `fest`; the whole preview when nothing overlaps. The
// longest overlap wins, then the one that starts latest in the preview.
std::string rest_der_vorschau(std::string_view fest, std::string_view vorschau);

// One entry per word of `neu`: in the accent colour where the correction
// from `alt` changed it (also only its case or punctuation), else none.
std::vector<FarbWort> markiere_aenderungen(std::string_view alt, std::string_view neu);

namespace intern {

// The comparison key: full lower case, then only letters, numbers and "_".
std::u32string wort_norm(std::u32string_view w);

// The rich-text fragment: escaped words, coloured ones in a span, one space
// between them.
std::string html(std::span<const FarbWort> woerter);

}  // namespace intern
}  // namespace quorvel::ui::untertitel
