#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The loop finder: runs of one block of 1 to MAX_BLOCK words repeated back to
// back, found left to right without overlap. Number series and lists of equal
// measures are meant as dictated and never form a loop block.
namespace quorvel::loopguard {

inline constexpr std::size_t MAX_BLOCK = 12;
inline constexpr std::size_t MIN_LAENGE_TOLERANZ = 5;

// One word token: [start, ende) encloses the raw token with its edge
// punctuation; norm is its lower-cased core (empty for edge characters only).
struct Tok {
  std::size_t start;
  std::size_t ende;
  std::u32string norm;
};

struct Schleife {
  std::size_t erst_ende;  // end of the first occurrence
  std::size_t lauf_ende;  // end of the last whole occurrence
  std::u32string block;
  std::size_t laenge;
  std::size_t k;
};

using KNoetig = std::function<std::optional<std::size_t>(std::size_t laenge)>;
using Gleich = std::function<bool(std::u32string_view a, std::u32string_view b)>;

// Tokens and the separators between neighbours (edge punctuation included).
std::pair<std::vector<Tok>, std::vector<std::u32string>> _zerlege(std::u32string_view text);

bool _ist_zahl(std::u32string_view norm);
bool _nur_zahlen(const std::vector<Tok>& block);
bool _gleich(std::u32string_view a, std::u32string_view b);
bool _aehnlich(std::u32string_view a, std::u32string_view b);
std::optional<std::size_t> _k_schneiden(std::size_t laenge);
std::optional<std::size_t> _k_verdacht(std::size_t laenge);

// One of the 43 edge characters stripped off a raw token.
bool ist_rand(char32_t c);

// A separator holds a sentence end / is nothing but white space and at most
// one comma.
bool hat_satzende(std::u32string_view trenner);
bool ist_glatt(std::u32string_view trenner);

std::vector<Schleife> _finde(std::u32string_view text, const KNoetig& k_noetig, const Gleich& gleich);

}  // namespace quorvel::loopguard
