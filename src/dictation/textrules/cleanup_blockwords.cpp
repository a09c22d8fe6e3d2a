#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/muster.h"

// The user's blockwords, masked or removed in every dictated piece.
namespace quorvel::cleanup {
namespace {

const text::Regex RX_LEER_VOR_ZEICHEN(U"" + std::u32string(text::SPACE) + U"+([,.!?\u2026:;])");
const text::Regex RX_KOMMA_VOR_ZEICHEN(U"([,;])" + std::u32string(text::SPACE) +
                                       U"*([,.!?\u2026;])");
const text::Regex RX_LEERLAUF(U"[ \\t]{2,}");

// Either spelling of "ss" and "ß" matches the other.
std::u32string eszett_beides(std::u32string_view esc) {
  std::u32string out;
  for (std::size_t i = 0; i < esc.size(); ++i) {
    if (esc[i] == U'ß') {
      out += U"(?:ss|ß)";
    } else if (esc[i] == U's' && i + 1 < esc.size() && esc[i + 1] == U's') {
      out += U"(?:ss|ß)";
      ++i;
    } else {
      out += esc[i];
    }
  }
  return out;
}

std::u32string weglassen(std::u32string_view text, const text::Regex& rx) {
  std::u32string t = rx.substitute(text, U"");
  t = RX_LEER_VOR_ZEICHEN.substitute(t, U"\\1");
  t = RX_KOMMA_VOR_ZEICHEN.substitute(t, U"\\2");
  t = RX_LEERLAUF.substitute(t, U" ");
  return std::u32string(text::strip(t));
}

}  // namespace

std::u32string _bw_pattern(std::u32string_view word) {
  const bool prefix = !word.empty() && word.back() == U'*';
  std::size_t ende = word.size();
  while (ende > 0 && word[ende - 1] == U'*') --ende;
  const std::u32string w = text::lower(text::strip(word.substr(0, ende)));
  if (w.empty()) return {};
  const auto [vor, nach] = wortgrenzen(w);
  const std::u32string erweitert =
      prefix && !nach.empty() ? std::u32string(text::WORD) + U"*" : U"";
  return vor + eszett_beides(textrules::escape(w)) + erweitert + nach;
}

std::string apply_blockwords(std::string_view text, const std::vector<std::string>& words,
                             std::string_view mode) {
  if (text.empty() || words.empty()) return std::string(text);
  std::u32string muster;
  for (const auto& word : words) {
    const std::u32string p = _bw_pattern(textrules::u32(word));
    if (p.empty()) continue;
    muster += (muster.empty() ? U"" : U"|") + p;
  }
  if (muster.empty()) return std::string(text);
  // A failure here raises: the input would still hold every blocked word.
  const std::u32string t = textrules::u32(text);
  const text::Regex rx(muster, {.caseless = true});
  if (mode == "omit") return textrules::u8(weglassen(t, rx));
  return textrules::u8(rx.substitute(t, [](const text::Match& m) {
    return std::u32string(m.str().substr(0, 1)) + U"***";
  }));
}

}  // namespace quorvel::cleanup
