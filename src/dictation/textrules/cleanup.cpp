#include "dictation/textrules/cleanup.h"

#include <algorithm>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"

// The cosmetic cleanup: fixed pattern passes in a fixed order.
namespace quorvel::cleanup {
namespace {

using text::Regex;

const std::u32string VOR_WORT = U"(?<![\\p{L}\\p{N}_])";
const std::u32string NACH_WORT = U"(?![\\p{L}\\p{N}_])";
const std::u32string LEER(text::SPACE);

struct Befehl {
  Regex muster;
  std::u32string ersatz;
};

Befehl befehl(std::u32string_view woerter, std::u32string_view ersatz) {
  return {Regex(VOR_WORT + std::u32string(woerter) + NACH_WORT, {.caseless = true}),
          std::u32string(ersatz)};
}

const std::vector<Befehl>& DICTATION_MAP() {
  static const std::vector<Befehl> map = [] {
    std::vector<Befehl> m;
    m.push_back(befehl(U"neue zeile", U"\n"));
    m.push_back(befehl(U"neuer absatz", U"\n\n"));
    m.push_back(befehl(U"new line", U"\n"));
    m.push_back(befehl(U"new paragraph", U"\n\n"));
    m.push_back(befehl(U"komma", U","));
    m.push_back(befehl(U"punkt", U"."));
    m.push_back(befehl(U"fragezeichen", U"?"));
    m.push_back(befehl(U"ausrufezeichen", U"!"));
    m.push_back(befehl(U"doppelpunkt", U":"));
    return m;
  }();
  return map;
}

const Regex RX_ROH_UMBRUCH(U"[\\r\\n\\t\\x{b}\\x{c}]+");
const Regex RX_KOMMA_UND(U"," + LEER + U"+(und|oder|sowie)" + NACH_WORT, {.caseless = true});
const Regex RX_KOMMALAUF(U",{2,}");
const Regex RX_KOMMA_ABER(U"," + LEER + U"+((?:aber|also|denn|doch|beziehungsweise)" + NACH_WORT +
                              U"|bzw\\.)",
                          {.caseless = true});
const Regex RX_INTERJEKTION(U"(^|[.!?]" + LEER + U"+)(Ja|Nein|Okay|Also|Hey|Gut|Genau|Ach)," +
                                LEER + U"+",
                            {.caseless = true});
const Regex RX_KOMMA_OHNE_ZIFFERN(U"(?<!\\d),|,(?!\\d)");
const Regex RX_LEERLAUF(U"[ \\t]{2,}");
const Regex RX_UM_ZEILENENDE(U" *\\n *");
const Regex RX_LEERZEILEN(U"\\n{3,}");
const Regex RX_LEER_VOR_ZEICHEN(LEER + U"+([,.!?\u2026:;])");
const Regex RX_GESCHUETZT(U"(?<=\\d),(?=\\d)|(?<=\\d):(?=\\d)|:(?=[/\\\\])");
const Regex RX_NACH_ZEICHEN(U"([,;:])(?=" + std::u32string(text::NOT_SPACE) + U")");
const Regex RX_SENTENCE_END(U"([.!?\u2026]" + LEER + U"+)(" + std::u32string(textrules::BUCHSTABE) +
                            U")");

std::u32string _glaette_roh_umbrueche(std::u32string_view text) {
  if (text.empty()) return {};
  return RX_ROH_UMBRUCH.substitute(text, U" ");
}

std::u32string befehle(std::u32string_view text) {
  std::u32string t(text);
  for (const Befehl& b : DICTATION_MAP()) {
    t = b.muster.substitute(t, [&](const text::Match&) { return b.ersatz; });
  }
  return t;
}

std::u32string _reduce_commas(std::u32string_view text, std::string_view level) {
  const bool light = level == "light" || level == "medium" || level == "strong";
  if (!light) return std::u32string(text);
  std::u32string t = RX_KOMMA_UND.substitute(text, U" \\1");
  t = RX_KOMMALAUF.substitute(t, U",");
  if (level == "light") return t;
  t = RX_KOMMA_ABER.substitute(t, U" \\1");
  t = RX_INTERJEKTION.substitute(t, U"\\1\\2 ");
  if (level == "medium") return t;
  return RX_KOMMA_OHNE_ZIFFERN.substitute(t, U"");
}

std::u32string _collapse_spaces(std::u32string_view text) {
  std::u32string t = RX_LEERLAUF.substitute(text, U" ");
  t = RX_UM_ZEILENENDE.substitute(t, U"\n");
  return RX_LEERZEILEN.substitute(t, U"\n\n");
}

std::u32string _fix_punct_spacing(std::u32string_view text) {
  const std::u32string t = RX_LEER_VOR_ZEICHEN.substitute(text, U"\\1");
  // Decimal commas, clock times and drive or scheme colons keep their form.
  std::vector<std::size_t> geschuetzt;
  for (const text::Match& m : RX_GESCHUETZT.find_all(t)) geschuetzt.push_back(m.start());
  return RX_NACH_ZEICHEN.substitute(t, [&](const text::Match& m) {
    const bool fest = std::binary_search(geschuetzt.begin(), geschuetzt.end(), m.start());
    return std::u32string(m.str()) + (fest ? U"" : U" ");
  });
}

std::u32string _satzanfang_gross(const text::Match& m) {
  const std::u32string_view buchstabe = m.str(2);
  const std::u32string gross = text::upper(buchstabe);
  const bool einfach = text::is_lower(buchstabe[0]) && gross.size() == 1;
  return std::u32string(m.str(1)) + (einfach ? gross : std::u32string(buchstabe));
}

}  // namespace

std::u32string _capitalize_sentences(std::u32string_view text) {
  const std::u32string_view t = text::strip(text);
  if (t.empty()) return {};
  const std::u32string erstes = textrules::erstes_gross(t);
  return RX_SENTENCE_END.substitute(erstes, _satzanfang_gross);
}

std::u32string clean(std::u32string_view text, const CleanupSettings& cfg) {
  using textrules::oder_eingabe;
  std::u32string t = oder_eingabe(std::u32string(text), _glaette_roh_umbrueche);
  if (t.empty() || !cfg.enabled) return std::u32string(text::strip(t));
  if (cfg.dictation_commands) t = oder_eingabe(t, befehle);
  if (cfg.remove_fillers) {
    t = oder_eingabe(t, [&](const std::u32string& s) { return _remove_fillers(s, cfg.fillers); });
  }
  t = oder_eingabe(t, [&](const std::u32string& s) { return _reduce_commas(s, cfg.comma_reduce); });
  if (cfg.collapse_spaces) t = oder_eingabe(t, _collapse_spaces);
  if (cfg.fix_punct_spacing) t = oder_eingabe(t, _fix_punct_spacing);
  if (cfg.capitalize) t = oder_eingabe(t, _capitalize_sentences);
  return std::u32string(text::strip(t));
}

std::string clean(std::string_view text, const CleanupSettings& cfg) {
  return textrules::u8(clean(textrules::u32(text), cfg));
}

}  // namespace quorvel::cleanup
