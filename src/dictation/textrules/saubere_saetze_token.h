#pragma once

#include <string>
#include <string_view>
#include <vector>

// The token unit of the filler-particle and self-correction rules.
namespace quorvel::saubere_saetze {

struct Tok {
  std::u32string text;
  std::u32string klein;
  std::size_t von;
  std::size_t bis;
  bool ist_wort() const;  // the first character is a letter or a number
};

std::vector<Tok> _zerlege(std::u32string_view text);

// For every position 0 to the length, whether it lies between quotation
// marks (the marks before it flip), in one pass.
std::vector<bool> _anfuehrung_bis(std::u32string_view text);

}  // namespace quorvel::saubere_saetze
