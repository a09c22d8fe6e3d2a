#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/text/chars.h"
#include "core/text/numeric.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

// Commas the recogniser left out before German subordinate clauses and
// infinitive groups. These rules only ever insert a comma.
namespace quorvel::nachbearbeitung {
namespace {

using Menge = std::unordered_set<std::u32string>;

const Menge KOMMA_KONJUNKTION{U"bevor",   U"dass",    U"falls",   U"indem",      U"nachdem",
                              U"ob",      U"obgleich", U"obschon", U"obwohl",    U"sobald",
                              U"sodass",  U"sofern",  U"solange", U"weil",       U"wenn",
                              U"wenngleich", U"wohingegen", U"zumal"};

const Menge KEIN_KOMMA_DAVOR{U"aber",  U"als",      U"anstatt", U"auch",   U"ausser",
                             U"außer", U"beziehungsweise", U"denn", U"desto", U"erst",
                             U"gerade", U"geschweige", U"immer", U"je",     U"kaum",
                             U"nur",   U"oder",     U"ohne",    U"selbst", U"so",
                             U"sogar", U"sondern",  U"sowie",   U"statt",  U"umso",
                             U"und",   U"wie"};

const Menge INFINITIV_SIGNAL{U"anstatt", U"ohne", U"statt", U"um"};

const Menge ZEITANGABE{U"circa", U"etwa",  U"halb",  U"kurz",    U"mittag",
                       U"mitternacht", U"punkt", U"uhr", U"viertel", U"zirka"};

text::Regex vorpruefung(const std::vector<std::u32string>& liste) {
  std::u32string alternativen;
  for (const auto& w : liste) alternativen += (alternativen.empty() ? U"" : U"|") + w;
  const std::u32string word(text::WORD);
  return text::Regex(U"(?<!" + word + U")(" + alternativen + U")(?!" + word + U")",
                     {.caseless = true});
}

std::vector<std::u32string> aufsteigend(const Menge& woerter) {
  std::vector<std::u32string> liste(woerter.begin(), woerter.end());
  std::sort(liste.begin(), liste.end());
  return liste;
}

const text::Regex RX_KONJ_VORPRUEFUNG = vorpruefung(aufsteigend(KOMMA_KONJUNKTION));
const text::Regex RX_SIGNAL_VORPRUEFUNG = vorpruefung({U"anstatt", U"ohne", U"statt", U"um"});

struct Tokens {
  std::vector<Wort> treffer;
  std::vector<std::u32string> klein;
};

// The words of the text with their sentence starts and ends, once per rule.
struct Satzlage {
  Tokens t;
  std::vector<std::size_t> anfaenge;
  std::vector<std::size_t> schluesse;
};

std::optional<Satzlage> lage(const Text& text, const text::Regex& vorpruefung,
                             std::size_t mindestens, bool ist_textanfang) {
  if (!vorpruefung.search(text)) return std::nullopt;
  Satzlage l{{woerter(text), {}}, {}, {}};
  if (l.t.treffer.size() < mindestens) return std::nullopt;
  for (const Wort& w : l.t.treffer) l.t.klein.push_back(text::lower(stueck(text, w)));
  l.anfaenge = _satzanfaenge(text, ist_textanfang);
  l.schluesse = _satzschluesse(text);
  return l;
}

bool _wort_davor_taugt(const Text& text, const Tokens& t, std::size_t i,
                       const Geschuetzt& geschuetzt) {
  const Wort& vor = t.treffer[i - 1];
  if (!nur_leerraum(std::u32string_view(text).substr(vor.bis, t.treffer[i].von - vor.bis))) {
    return false;
  }
  const std::u32string& davor = t.klein[i - 1];
  if (KEIN_KOMMA_DAVOR.count(davor) != 0 || KOMMA_KONJUNKTION.count(davor) != 0) return false;
  return geschuetzt.count(davor) == 0;
}

Text _mit_kommas(const Text& text, const std::vector<std::size_t>& stellen) {
  Text out;
  std::size_t letzte = 0;
  for (const std::size_t pos : stellen) {
    out.append(text, letzte, pos - letzte);
    out += U',';
    letzte = pos;
  }
  out.append(text, letzte);
  return out;
}

bool _ist_infinitiv(std::u32string_view wort) {
  return wort.size() >= 3 && text::is_lower(wort[0]) && wort.back() == U'n';
}

// Whether the signal word at token i may get a comma in front at all.
bool kandidat(const Text& text, const Tokens& t, std::size_t i, const Menge& signal,
              const std::vector<std::size_t>& anfaenge, const Geschuetzt& geschuetzt) {
  if (i == 0 || signal.count(t.klein[i]) == 0) return false;
  if (ist_anfang(anfaenge, t.treffer[i].von)) return false;
  return _wort_davor_taugt(text, t, i, geschuetzt);
}

// The clause goes on for two more words within the same sentence.
bool satz_geht_weiter(const Tokens& t, std::size_t i, std::size_t schluss) {
  std::size_t zaehler = 0;
  for (std::size_t k = i + 1; k <= i + 2 && k < t.treffer.size(); ++k) {
    if (t.treffer[k].bis <= schluss) ++zaehler;
  }
  return zaehler >= 2;
}

bool ist_zeitangabe(const Tokens& t, std::size_t i) {
  for (std::size_t k = i + 1; k <= i + 2 && k < t.klein.size(); ++k) {
    if (ZEITANGABE.count(t.klein[k]) != 0 || ist_zahlwort(t.klein[k])) return true;
  }
  return false;
}

// An infinitive group with "zu" that closes the sentence.
bool infinitivgruppe(const Text& text, const Tokens& t, const std::vector<std::size_t>& enden,
                     std::size_t i, std::size_t schluss) {
  const auto letzter = std::upper_bound(enden.begin(), enden.end(), schluss) - enden.begin() - 1;
  if (letzter - static_cast<std::ptrdiff_t>(i) < 2) return false;
  const std::size_t letzter_abs = static_cast<std::size_t>(letzter);
  const std::size_t grenze = std::min(i + 6, letzter_abs);
  for (std::size_t k = i + 1; k < grenze; ++k) {
    if (t.klein[k] != U"zu") continue;
    return k == letzter_abs - 1 && _ist_infinitiv(stueck(text, t.treffer[letzter_abs]));
  }
  return false;
}

Text setze(const Text& text, const std::vector<std::size_t>& stellen, std::string_view zeile,
           Aenderungen& aenderungen) {
  if (stellen.empty()) return text;
  aenderungen.push_back(textrules::zaehlzeile(zeile, stellen.size()));
  return _mit_kommas(text, stellen);
}

}  // namespace

Text _regel_nebensatz_komma(const Text& text, bool ist_textanfang, const Geschuetzt& geschuetzt,
                            Aenderungen& aenderungen) {
  const auto l = lage(text, RX_KONJ_VORPRUEFUNG, 3, ist_textanfang);
  if (!l) return text;
  const auto& [t, anfaenge, schluesse] = *l;
  std::vector<std::size_t> stellen;
  for (std::size_t i = 0; i < t.treffer.size(); ++i) {
    if (!kandidat(text, t, i, KOMMA_KONJUNKTION, anfaenge, geschuetzt)) continue;
    const std::size_t schluss = _satzende_ab(schluesse, t.treffer[i].bis, text.size());
    if (!satz_geht_weiter(t, i, schluss)) continue;
    stellen.push_back(t.treffer[i - 1].bis);
  }
  return setze(text, stellen, "Komma vor Nebensatz gesetzt (", aenderungen);
}

Text _regel_infinitiv_komma(const Text& text, bool ist_textanfang, const Geschuetzt& geschuetzt,
                            Aenderungen& aenderungen) {
  const auto l = lage(text, RX_SIGNAL_VORPRUEFUNG, 4, ist_textanfang);
  if (!l) return text;
  const auto& [t, anfaenge, schluesse] = *l;
  std::vector<std::size_t> enden;
  for (const Wort& w : t.treffer) enden.push_back(w.bis);
  std::vector<std::size_t> stellen;
  for (std::size_t i = 0; i < t.treffer.size(); ++i) {
    if (!kandidat(text, t, i, INFINITIV_SIGNAL, anfaenge, geschuetzt)) continue;
    const std::size_t p = textrules::ohne_leer_links(text, t.treffer[i].bis);
    if (p < text.size() && text::is_digit(text[p])) continue;
    if (ist_zeitangabe(t, i)) continue;
    const std::size_t schluss = _satzende_ab(schluesse, t.treffer[i].bis, text.size());
    if (!infinitivgruppe(text, t, enden, i, schluss)) continue;
    stellen.push_back(t.treffer[i - 1].bis);
  }
  return setze(text, stellen, "Komma vor Infinitivgruppe gesetzt (", aenderungen);
}

}  // namespace quorvel::nachbearbeitung
