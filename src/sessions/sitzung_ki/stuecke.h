#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Pieces of a long transcript: cut only between paragraphs, of even size
// rather than packed full with a small rest. Sizes count code points.
namespace quorvel::sitzung_ki {

inline constexpr int STUECK_ZEICHEN = 24000;
inline constexpr int MIN_STUECK_ZEICHEN = 200;
inline constexpr int MAX_STUECK_ZEICHEN = 60000;
inline constexpr int ZEICHEN_JE_TOKEN = 3;

std::size_t zeichen(std::string_view text);

// The piece size for a model's context window; none or unusable: the default.
int stueck_zeichen_aus_kontext(std::optional<long long> kontext_tokens);

// Any paragraph type with `zeile(bool mit_spuren)`: the cost of a paragraph
// is its line's length plus one line break.
template <class A>
std::vector<std::vector<A>> teile_in_stuecke(const std::vector<A>& absaetze, int stueck_zeichen,
                                             bool mit_spuren = true) {
  std::vector<std::vector<A>> stuecke;
  if (absaetze.empty()) return stuecke;
  std::vector<std::size_t> kosten;
  std::size_t gesamt = 0;
  for (const auto& a : absaetze) gesamt += kosten.emplace_back(zeichen(a.zeile(mit_spuren)) + 1);
  const auto grenze = static_cast<std::size_t>(stueck_zeichen);
  const std::size_t n = std::max<std::size_t>(1, (gesamt + grenze - 1) / grenze);
  const double ziel = static_cast<double>(gesamt) / static_cast<double>(n);
  std::vector<A> aktuell;
  std::size_t summe = 0;
  for (std::size_t i = 0; i < absaetze.size(); ++i) {
    const std::size_t k = kosten[i];
    if (!aktuell.empty() &&
        (summe + k > grenze || (static_cast<double>(summe) >= ziel && stuecke.size() + 1 < n))) {
      stuecke.push_back(std::move(aktuell));
      aktuell.clear();
      summe = 0;
    }
    aktuell.push_back(absaetze[i]);
    summe += k;
  }
  stuecke.push_back(std::move(aktuell));
  return stuecke;
}

}  // namespace quorvel::sitzung_ki
