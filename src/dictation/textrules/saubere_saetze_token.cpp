#include "dictation/textrules/saubere_saetze_token.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"

namespace quorvel::saubere_saetze {
namespace {

const std::u32string ALNUM = U"[\\p{L}\\p{N}]";
const std::u32string WORTGRENZE_DANACH = U"(?!" + std::u32string(text::WORD) + U")";
const std::u32string BUCHSTABE(textrules::BUCHSTABE);

// Day before a month, number, letter abbreviation, file name, word, sign.
// The repeated groups are possessive: no alternative ever needs to give back
// part of them, and so a long run needs no backtracking stack.
const text::Regex TOKEN(
    U"\\d{1,2}\\.(?=" + std::u32string(text::SPACE) +
        U"*(?:januar|jänner|februar|märz|april|mai|juni|juli|august|september|oktober|november|"
        U"dezember)" +
        WORTGRENZE_DANACH + U")|\\d++(?:[.,:]\\d++)*+|(?:" + BUCHSTABE + U"\\.){2,}+|" + ALNUM +
        U"++(?:[-_]" + ALNUM + U"++)*+\\." + BUCHSTABE + ALNUM + U"{0,4}" + WORTGRENZE_DANACH +
        U"|" + ALNUM + U"++(?:[-'\u2019]" + ALNUM + U"++)*+|[^\\p{L}\\p{N}_" +
        std::u32string(textrules::LEERRAUM_INNEN) + U"]",
    {.caseless = true});

constexpr std::u32string_view ANFUEHRUNGSZEICHEN =
    U"\"\u201E\u201C\u201D\u00AB\u00BB\u201A\u2018";

}  // namespace

bool Tok::ist_wort() const { return !text.empty() && text::is_alnum(text[0]); }

std::vector<Tok> _zerlege(std::u32string_view text) {
  std::vector<Tok> out;
  for (const text::Match& m : TOKEN.find_all(text)) {
    std::u32string t(m.str());
    std::u32string klein = text::lower(t);
    out.push_back({std::move(t), std::move(klein), m.start(), m.end()});
  }
  return out;
}

std::vector<bool> _anfuehrung_bis(std::u32string_view text) {
  std::vector<bool> offen(text.size() + 1, false);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool zeichen = ANFUEHRUNGSZEICHEN.find(text[i]) != std::u32string_view::npos;
    offen[i + 1] = zeichen ? !offen[i] : offen[i];
  }
  return offen;
}

}  // namespace quorvel::saubere_saetze
