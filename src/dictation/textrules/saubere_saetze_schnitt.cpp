#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/saubere_saetze.h"

// Cutting hesitation sounds and filler particles out of a text so that no
// orphaned comma, blank or lost capital is left at the cut.
namespace quorvel::saubere_saetze {
namespace {

using Menge = std::unordered_set<std::u32string>;

const Menge ANSPRACHE{U"ach",   U"alright", U"also",  U"anyway", U"bitte",  U"danke",
                      U"doch",  U"genau",   U"gern",  U"gut",    U"hallo",  U"hello",
                      U"hey",   U"hi",      U"hmm",   U"ja",     U"klar",   U"listen",
                      U"look",  U"na",      U"naja",  U"natürlich", U"nee", U"nein",
                      U"no",    U"now",     U"nun",   U"oh",     U"ok",     U"okay",
                      U"richtig", U"right", U"sicher", U"so",    U"stimmt", U"sure",
                      U"thanks", U"tja",    U"well",  U"yes"};
const Menge EN_SUBJEKT{U"he", U"i", U"it", U"she", U"they", U"we", U"you"};
const Menge EN_DENKVERBEN{U"assume", U"believe", U"bet",   U"doubt",  U"feel",  U"figure",
                          U"guess",  U"hope",    U"imagine", U"knew", U"know",  U"mean",
                          U"meant",  U"reckon",  U"said",  U"say",    U"says",  U"suppose",
                          U"think",  U"thought", U"wish"};
const Menge RELATIV_DE{U"das", U"dem", U"den", U"denen", U"der", U"deren", U"dessen", U"die"};
const Menge BEGLEITER_DE{U"das",    U"dein",   U"deine",  U"deinen", U"dem",   U"den",
                         U"der",    U"des",    U"die",    U"diese",  U"diesen", U"dieser",
                         U"dieses", U"ein",    U"eine",   U"einem",  U"einen", U"einer",
                         U"eines",  U"ihr",    U"ihre",   U"ihren",  U"jede",  U"jeder",
                         U"jedes",  U"jene",   U"jenen",  U"mein",   U"meine", U"meinem",
                         U"meinen", U"meiner", U"sein",   U"seine",  U"seinen", U"unser",
                         U"unsere", U"unseren"};

const std::unordered_map<std::u32string, Menge>& KOMMA_WOERTER() {
  static const auto map = [] {
    std::unordered_map<std::u32string, Menge> m;
    m[U"de"] = {U"aber",    U"bevor",   U"damit",   U"dass",    U"daß",    U"denn",
                U"du",      U"er",      U"es",      U"falls",   U"ich",    U"ihr",
                U"indem",   U"jedoch",  U"man",     U"nachdem", U"ob",     U"obwohl",
                U"sie",     U"sobald",  U"sodass",  U"sofern",  U"solange", U"sondern",
                U"was",     U"weil",    U"welche",  U"welchem", U"welchen", U"welcher",
                U"welches", U"wem",     U"wen",     U"wenn",    U"wer",    U"wir",
                U"wo",      U"woher",   U"wohin"};
    m[U"en"] = {U"although", U"because", U"but",     U"he",    U"however", U"i",   U"it",
                U"she",      U"so",      U"they",    U"though", U"we",     U"whereas",
                U"which",    U"while",   U"who",     U"whom",  U"whose",   U"yet", U"you"};
    Menge beide = m[U"de"];
    beide.insert(m[U"en"].begin(), m[U"en"].end());
    m[U""] = std::move(beide);
    return m;
  }();
  return map;
}

constexpr std::u32string_view SATZENDE = U".!?\u2026:\n";
constexpr std::u32string_view KLEBT_RECHTS = U".!?\u2026,;:)";
constexpr std::u32string_view OEFFNER = U"\u201E\"\u201C\u00BB\u201A'([{";

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

const text::Regex RX_LUECKE_LAUF(U"[" + std::u32string(textrules::LEERRAUM_INNEN) + U",.\u2026]*");
const text::Regex RX_AUSLASSUNG(U"[ \\t]*(?:\\.{2,}|\u2026)");
const text::Regex RX_KOMMA(U"[ \\t]*,");
const text::Regex RX_FRAGE(U"[ \\t]*([?!])");
const text::Regex RX_EINZELPUNKT(U"[ \\t]*\\.(?!\\.)");

// The first word of `nach` in lower case; `offen` is set when the word runs
// into the end of a text that goes on beyond it.
std::u32string erstes_wort(std::u32string_view nach, bool ganz, bool& offen) {
  std::size_t i = 0;
  while (i < nach.size() && text::is_space(nach[i])) ++i;
  const std::size_t von = i;
  while (i < nach.size() && textrules::ist_buchstabe(nach[i])) ++i;
  offen = !ganz && i == nach.size();
  return text::lower(nach.substr(von, i - von));
}

// The letter run that ends `vor` (trailing white space allowed), when it opens
// the text or follows a sentence end.
std::u32string ansprache_am_ende(std::u32string_view vor) {
  const std::u32string_view rumpf = text::rstrip(vor);
  std::size_t von = rumpf.size();
  while (von > 0 && textrules::ist_buchstabe(rumpf[von - 1])) --von;
  if (von == rumpf.size()) return {};
  if (von > 0) {
    std::size_t p = von;
    while (p > 0 && text::is_space(rumpf[p - 1])) --p;
    if (p == 0 || !in(U".!?\u2026:", rumpf[p - 1])) return {};
  }
  return text::lower(rumpf.substr(von));
}

// The last `n` letter runs of `vor`, last one last.
std::vector<std::u32string> letzte_laeufe(std::u32string_view vor, std::size_t n) {
  std::vector<std::u32string> out;
  std::size_t i = vor.size();
  while (i > 0 && out.size() < n) {
    if (!textrules::ist_buchstabe(vor[i - 1])) {
      --i;
      continue;
    }
    const std::size_t bis = i;
    while (i > 0 && textrules::ist_buchstabe(vor[i - 1])) --i;
    out.emplace(out.begin(), vor.substr(i, bis - i));
  }
  return out;
}

bool lower_eq_in(const Menge& menge, std::u32string_view wort) {
  return menge.count(text::lower(wort)) != 0;
}

bool braucht_komma_vor(std::u32string_view vor, const std::u32string& wort,
                       std::u32string_view sprache);

struct Seite {
  bool komma = false;
  bool satzanfang = false;
};

// One cut: the text keeps its first `vor_ende` characters, then `mitte`, then
// the rest from `nach_start` on (its first character upper-cased with `gross`).
struct Schnitt {
  std::size_t vor_ende;
  std::u32string mitte;
  std::size_t nach_start;
  bool gross;
};

// The cut of the run from s to e in `t`. `t` may be only the front of the text
// (`ganz` false); `offen` is then set when the decision needs more than it.
std::optional<Schnitt> _eine_stelle(std::u32string_view t, std::size_t s, std::size_t e,
                                    const SchnittOptionen& o, bool ganz, bool& offen) {
  if (const auto m = RX_AUSLASSUNG.match(t, e)) e = m->end();
  const std::size_t links_ende = textrules::ohne_leer_rechts(t, s);
  const Seite links{links_ende > 0 && t[links_ende - 1] == U',',
                    links_ende == 0 || in(SATZENDE, t[links_ende - 1])};
  bool rechts_komma = false;
  if (const auto m = RX_KOMMA.match(t, e)) {
    if (o.rechtskomma_mit || links.komma || links.satzanfang) {
      e = m->end();
      rechts_komma = true;
    }
  } else if (RX_FRAGE.match(t, e)) {
    return std::nullopt;
  }
  std::size_t vor_ende = links_ende;
  if (links.komma) vor_ende = textrules::ohne_leer_rechts(t, vor_ende - 1);
  const std::u32string_view vor = t.substr(0, vor_ende);
  const bool satzanfang = vor.empty() ? o.textanfang : in(SATZENDE, vor.back());
  if (satzanfang && !rechts_komma) {
    if (const auto m = RX_EINZELPUNKT.match(t, e)) e = m->end();
  }
  const std::size_t nach_start = textrules::ohne_leer_links(t, e);
  const std::u32string_view nach = t.substr(nach_start);
  const bool gross = o.gross && satzanfang && s < t.size() && text::is_upper(t[s]) &&
                     !nach.empty() && text::is_lower(nach[0]);
  if (vor.empty()) {
    if (ganz && text::is_blank(nach)) return std::nullopt;
    return Schnitt{0, U"", nach_start, gross};
  }
  const auto schnitt = [&](std::u32string_view mitte) {
    return Schnitt{vor_ende, std::u32string(mitte), nach_start, gross};
  };
  if (nach.empty() || in(KLEBT_RECHTS, nach[0]) || in(OEFFNER, vor.back())) return schnitt(U"");
  if ((links.komma || rechts_komma) && !satzanfang) {
    const std::u32string wort = erstes_wort(nach, ganz, offen);
    if (offen) return std::nullopt;
    if (!wort.empty() && braucht_komma_vor(vor, wort, o.sprache)) return schnitt(U", ");
  }
  const bool beruehrt = (s == 0 || !textrules::ist_leer_oder_tab(t[s - 1])) && nach_start == e;
  if (!links.komma && !rechts_komma && beruehrt &&
      (cleanup::ohne_wortgrenze(vor.substr(vor.size() - 1)) ||
       cleanup::ohne_wortgrenze(nach.substr(0, 1)))) {
    return schnitt(U"");
  }
  return schnitt(U" ");
}

// The text while the runs are cut from the last to the first: the front up
// to `grenze` as it came in, then the part already cut, kept reversed so that
// every cut only adds to it. A cut reads the text only up to the first
// character after its run that no cut takes along (neither white space nor
// ",", "." or "…"); where that character lies beyond the front, the needed
// characters are moved back from the cut part, one by one.
class Schneider {
 public:
  explicit Schneider(const Text& text) : text_(text), grenze_(text.size()) {}

  void schneide(std::size_t s, std::size_t e, const SchnittOptionen& o) {
    hole_bis(e, [](char32_t c) { return !text::is_space(c) && !in(U",.\u2026", c); });
    bool offen = false;
    auto schnitt = stelle(s, e, o, offen);
    while (offen) {
      // The first word after the cut runs into the cut part: read it whole.
      hole_bis(grenze_, [](char32_t c) { return !textrules::ist_buchstabe(c); });
      schnitt = stelle(s, e, o, offen);
    }
    if (!schnitt) return;
    std::u32string nach = text_.substr(schnitt->nach_start, grenze_ - schnitt->nach_start);
    if (schnitt->vor_ende == 0 && text::is_blank(nach) && text::is_blank(rest_)) return;
    if (schnitt->gross) nach = textrules::erstes_gross(nach);
    text_.resize(schnitt->vor_ende);
    rest_.append(nach.rbegin(), nach.rend());
    rest_.append(schnitt->mitte.rbegin(), schnitt->mitte.rend());
    grenze_ = schnitt->vor_ende;
  }

  Text ergebnis() const { return text_.substr(0, grenze_) + Text(rest_.rbegin(), rest_.rend()); }

 private:
  std::optional<Schnitt> stelle(std::size_t s, std::size_t e, const SchnittOptionen& o,
                                bool& offen) const {
    offen = false;
    const std::u32string_view vorn = std::u32string_view(text_).substr(0, grenze_);
    return _eine_stelle(vorn, s, e, o, rest_.empty(), offen);
  }

  // Moves characters of the cut part to the front until one from `ab` on
  // satisfies `genug`, or nothing is left to move.
  template <typename Genug>
  void hole_bis(std::size_t ab, Genug genug) {
    for (std::size_t p = ab; p < grenze_; ++p) {
      if (genug(text_[p])) return;
    }
    text_.resize(grenze_);
    while (!rest_.empty()) {
      const char32_t c = rest_.back();
      rest_.pop_back();
      text_ += c;
      ++grenze_;
      if (genug(c) && grenze_ > ab) return;
    }
  }

  Text text_;
  std::size_t grenze_;
  Text rest_;
};

std::vector<Stelle> laeufe_von(const Text& text, const std::vector<Stelle>& stellen) {
  std::vector<Stelle> laeufe;
  for (const auto& [von, bis] : stellen) {
    if (!laeufe.empty()) {
      auto& lauf = laeufe.back();
      const std::size_t luecke_von = std::min(lauf.second, von);
      const std::u32string_view luecke =
          std::u32string_view(text).substr(luecke_von, von - luecke_von);
      if (RX_LUECKE_LAUF.fullmatch(luecke)) {
        lauf.second = std::max(lauf.second, bis);
        continue;
      }
    }
    laeufe.emplace_back(von, bis);
  }
  return laeufe;
}

bool braucht_komma_vor(std::u32string_view vor, const std::u32string& wort,
                       std::u32string_view sprache) {
  if (const auto a = ansprache_am_ende(vor); !a.empty() && ANSPRACHE.count(a) != 0) return true;
  if ((sprache == U"en" || sprache.empty()) && EN_SUBJEKT.count(wort) != 0) {
    const auto laeufe = letzte_laeufe(vor, 2);
    if (laeufe.size() == 2 && lower_eq_in(EN_DENKVERBEN, laeufe[1]) &&
        lower_eq_in(EN_SUBJEKT, laeufe[0])) {
      return false;
    }
  }
  const auto& komma_woerter = KOMMA_WOERTER();
  if (const auto it = komma_woerter.find(std::u32string(sprache));
      it != komma_woerter.end() && it->second.count(wort) != 0) {
    return true;
  }
  if (!((sprache == U"de" || sprache.empty()) && RELATIV_DE.count(wort) != 0)) return false;
  const auto laeufe = letzte_laeufe(vor, 3);
  if (laeufe.empty() || !text::is_upper(laeufe.back()[0])) return false;
  for (std::size_t k = 0; k + 1 < laeufe.size(); ++k) {
    if (lower_eq_in(BEGLEITER_DE, laeufe[k])) return true;
  }
  return false;
}

}  // namespace

bool _braucht_komma(std::u32string_view vor, std::u32string_view nach,
                    std::u32string_view sprache) {
  bool offen = false;
  const std::u32string wort = erstes_wort(nach, true, offen);
  return !wort.empty() && braucht_komma_vor(vor, wort, sprache);
}

Text schneide_einzeln(const Text& text, const std::vector<Stelle>& laeufe,
                      const SchnittOptionen& o) {
  Schneider schneider(text);
  for (auto it = laeufe.rbegin(); it != laeufe.rend(); ++it) {
    schneider.schneide(it->first, it->second, o);
  }
  return schneider.ergebnis();
}

Text entferne_stellen(const Text& text, std::vector<Stelle> stellen, const SchnittOptionen& o) {
  if (stellen.empty() || text.empty()) return text;
  try {
    for (auto& [von, bis] : stellen) {
      von = std::min(von, text.size());
      bis = std::clamp(bis, von, text.size());
    }
    std::sort(stellen.begin(), stellen.end());
    Text neu = schneide_einzeln(text, laeufe_von(text, stellen), o);
    return neu.empty() ? text : neu;
  } catch (const std::exception&) {
    return text;
  }
}

}  // namespace quorvel::saubere_saetze
