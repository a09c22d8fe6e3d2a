#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Ratcliff/Obershelp matching of two word-key sequences, in the exact form the
// change marking relies on: no junk, no popularity heuristic, ties broken
// towards the earliest start in the first and then in the second sequence.
namespace quorvel::ui::untertitel {

struct Schritt {
  enum class Art { gleich, ersetzen, loeschen, einfuegen };
  Art art;
  std::size_t i1, i2, j1, j2;
  bool operator==(const Schritt&) const = default;
};

// The operations that turn `a` into `b`.
std::vector<Schritt> abgleich(const std::vector<std::u32string>& a, const std::vector<std::u32string>& b);

}  // namespace quorvel::ui::untertitel
