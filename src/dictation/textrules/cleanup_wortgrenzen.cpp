#include "core/text/regex.h"
#include "dictation/textrules/cleanup.h"

// Whole-word boundaries in every script, and the repair of surrogate halves
// that would make a text unwritable as UTF-8.
namespace quorvel::cleanup {
namespace {

struct Bereich {
  char32_t von;
  char32_t bis;
};

constexpr Bereich OHNE_LEERRAUM[] = {{0x0E00, 0x0EFF}, {0x1000, 0x109F}, {0x1780, 0x17FF},
                                     {0x3040, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
                                     {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0x20000, 0x2FA1F}};

bool ist_surrogat(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

bool ohne_wortgrenze(std::u32string_view zeichen) {
  if (zeichen.empty()) return false;
  const char32_t c = zeichen[0];
  for (const Bereich& b : OHNE_LEERRAUM) {
    if (c >= b.von && c <= b.bis) return true;
  }
  return false;
}

std::pair<std::u32string, std::u32string> wortgrenzen(std::u32string_view wort) {
  if (wort.empty()) return {};
  const std::u32string klasse = U"[\\p{L}\\p{N}_" + std::u32string(MARKEN) + U"])";
  return {ohne_wortgrenze(wort.substr(0, 1)) ? U"" : U"(?<!" + klasse,
          ohne_wortgrenze(wort.substr(wort.size() - 1)) ? U"" : U"(?!" + klasse};
}

std::u32string ohne_lose_surrogate(std::u32string_view text) {
  std::u32string out(text);
  for (char32_t& c : out) {
    if (ist_surrogat(c)) c = 0xFFFD;
  }
  return out;
}

std::u16string ohne_lose_surrogate(std::u16string_view text) {
  std::u16string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool hoch = out[i] >= 0xD800 && out[i] <= 0xDBFF;
    if (hoch && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
      ++i;
    } else if (ist_surrogat(out[i])) {
      out[i] = 0xFFFD;
    }
  }
  return out;
}

}  // namespace quorvel::cleanup
