#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/saubere_saetze.h"
#include "dictation/textrules/saubere_saetze_token.h"
#include "dictation/textrules/saubere_saetze_wortklassen.h"

// Spoken self-corrections with an explicit marker and a parallel
// construction: "am Montag, nein, am Dienstag" keeps "am Dienstag".
namespace quorvel::saubere_saetze {
namespace {

using Menge = std::unordered_set<std::u32string>;
using Woerter = std::vector<std::u32string>;

struct Marker {
  Woerter woerter;
  bool stark;
};

std::vector<Marker> marker_liste(const std::vector<Woerter>& stark, const std::vector<Woerter>& schwach) {
  std::vector<Marker> out;
  for (const auto& w : stark) out.push_back({w, true});
  for (const auto& w : schwach) out.push_back({w, false});
  std::stable_sort(out.begin(), out.end(), [](const Marker& a, const Marker& b) {
    return a.woerter.size() > b.woerter.size();
  });
  return out;
}

const std::map<std::u32string, std::vector<Marker>>& MARKER() {
  static const std::map<std::u32string, std::vector<Marker>> map{
      {U"de", marker_liste({{U"nein", U"ich", U"meine"},
                            {U"nein", U"ich", U"meinte"},
                            {U"nee", U"ich", U"meine"},
                            {U"nee", U"ich", U"meinte"},
                            {U"oder", U"besser", U"gesagt"},
                            {U"oder", U"besser"},
                            {U"oder", U"nein"},
                            {U"nein", U"warte"},
                            {U"warte", U"nein"},
                            {U"ach", U"nein"}},
                           {{U"ich", U"meine"},
                            {U"ich", U"meinte"},
                            {U"nein"},
                            {U"nee"},
                            {U"quatsch"},
                            {U"sorry"},
                            {U"entschuldigung"},
                            {U"pardon"},
                            {U"warte"},
                            {U"moment"}})},
      {U"en", marker_liste({{U"no", U"i", U"mean"},
                            {U"no", U"wait"},
                            {U"wait", U"no"},
                            {U"or", U"rather"},
                            {U"scratch", U"that"},
                            {U"make", U"that"}},
                           {{U"i", U"mean"}, {U"no"}, {U"sorry"}, {U"wait"}})}};
  return map;
}

const Menge TRENNER{U",", U"-", U".", U"\u2013", U"\u2014", U"\u2026"};
const Menge NACH_MARKER{U",", U"-", U"\u2013", U"\u2014"};
const Menge OHNE_TRENNER{U"make", U"oder", U"or"};
const std::map<std::u32string, Menge> ZWEITMARKER{
    {U"de", {U"entschuldigung", U"moment", U"pardon", U"sorry", U"warte"}},
    {U"en", {U"sorry", U"wait"}}};
const std::map<std::u32string, std::vector<Woerter>> VORSPANN{
    {U"de", {{U"ich", U"meine"}, {U"ich", U"meinte"}}}, {U"en", {{U"i", U"mean"}, {U"i", U"meant"}}}};
const Menge NEGATION_DAVOR{U"kein", U"keine", U"keinem", U"keinen", U"never",
                           U"nicht", U"nie",  U"niemals", U"no",    U"not"};
const Menge KEIN_NAME{U"friday",   U"hello",   U"hi",       U"maybe",     U"monday",   U"no",
                      U"ok",       U"okay",    U"please",   U"saturday",  U"sorry",    U"sunday",
                      U"sure",     U"thanks",  U"thursday", U"today",     U"tomorrow", U"tuesday",
                      U"wednesday", U"well",   U"yes",      U"yesterday"};
const Menge EINHEITEN{U"a.m.",    U"am",      U"cent",    U"cents",   U"days",    U"degrees",
                      U"dollar",  U"dollars", U"euro",    U"euros",   U"franken", U"grad",
                      U"gramm",   U"hour",    U"hours",   U"jahre",   U"jahren",  U"kg",
                      U"kilo",    U"kilometer", U"km",    U"mal",     U"mark",    U"meter",
                      U"meters",  U"miles",   U"minute",  U"minuten", U"minutes", U"monate",
                      U"monaten", U"o'clock", U"p.m.",    U"percent", U"pieces",  U"pm",
                      U"prozent", U"sekunden", U"stueck", U"stunde",  U"stunden", U"stück",
                      U"tag",     U"tage",    U"tagen",   U"times",   U"uhr",     U"weeks",
                      U"woche",   U"wochen",  U"years"};
const Menge BINDEWORTE{U"and", U"bis", U"oder", U"or", U"sowie", U"und", U"until"};
const Menge DE_ADVERBIEN{U"auch", U"bald",  U"bereits", U"bitte", U"dann",  U"doch",
                         U"eben", U"gerade", U"halt",   U"ja",    U"jetzt", U"mal",
                         U"noch", U"nur",   U"schon",   U"wieder", U"wohl"};
const Menge DE_SATZKLAMMER{U"ab",  U"an",  U"auf", U"aus",  U"da",   U"ein",  U"fest",
                           U"her", U"hin", U"los", U"mit",  U"nach", U"statt", U"um",
                           U"vor", U"weg", U"zu",  U"zurueck", U"zurück"};
const Menge EN_VERBEN{U"am",   U"are",  U"be",   U"been",  U"can",    U"could", U"did", U"do",
                      U"does", U"had",  U"has",  U"have",  U"is",     U"may",   U"might",
                      U"must", U"shall", U"should", U"was", U"were",  U"will",  U"would"};
const Menge EN_PRONOMEN_SUBJ{U"he",   U"i",     U"it",   U"she", U"that",
                             U"there", U"they", U"this", U"we",  U"you"};
const Menge SATZENDE_TOKEN{U".", U"!", U"?", U"\u2026", U":"};

const text::Regex RX_MARKERWORT(
    U"(?<![\\p{L}\\p{N}_])(?:nein|nee|meine|meinte|quatsch|sorry|entschuldigung|pardon|warte|"
    U"moment|besser|ach|no|mean|wait|scratch|make|rather)(?![\\p{L}\\p{N}_])",
    {.caseless = true});
const text::Regex RX_PARTIZIP(
    U"(?:an|auf|aus|ab|ein|mit|vor|zu|nach|weg|zurück|fest|fort|her|hin|um)?"
    U"(?:ge|be|ver|er|zer|ent|emp|miss)[\\p{L}\\p{N}_]{2,}(?:t|en)");
const text::Regex RX_PARTIZIP_IERT(U"[\\p{L}\\p{N}_]{3,}iert");
// What may stand anywhere between the old words and the new ones.
const text::Regex RX_ZWISCHEN(U"[" + std::u32string(textrules::LEERRAUM_INNEN) + U",\\-\u2013\u2014]+");

constexpr std::size_t MAX_LAENGE = 20000;

bool hat(const Menge& m, const std::u32string& w) { return m.count(w) != 0; }

template <typename Map>
const typename Map::mapped_type* fuer(const Map& map, std::u32string_view code) {
  const auto it = map.find(std::u32string(code));
  return it == map.end() ? nullptr : &it->second;
}

bool folgt(const Woerter& low, std::size_t i, const Woerter& woerter) {
  if (i + woerter.size() > low.size()) return false;
  return std::equal(woerter.begin(), woerter.end(), low.begin() + i);
}

const Marker* _marker_bei(const Woerter& low, std::size_t i, std::u32string_view code) {
  const auto* liste = fuer(MARKER(), code);
  if (liste == nullptr) return nullptr;
  for (const Marker& m : *liste) {
    if (folgt(low, i, m.woerter)) return &m;
  }
  return nullptr;
}

bool _am_satzanfang(const std::vector<Tok>& toks, std::size_t i) {
  return i == 0 || hat(SATZENDE_TOKEN, toks[i - 1].text);
}

bool _ende_ok(const std::vector<Tok>& toks, std::size_t idx, std::u32string_view code,
              std::u32string_view b_klasse, bool stark, bool praep) {
  if (stark || idx >= toks.size()) return true;
  if (!toks[idx].ist_wort()) return true;
  if (code == U"de") {
    for (int passiert = 0; passiert < 2 && hat(DE_ADVERBIEN, toks[idx].klein) &&
                           idx + 1 < toks.size();
         ++passiert) {
      ++idx;
      if (!toks[idx].ist_wort()) return true;
    }
  }
  const std::u32string& k = toks[idx].klein;
  if (hat(EINHEITEN, k) || hat(BINDEWORTE, k) || _funktion(code).count(k) != 0) return true;
  if (code == U"de") {
    if (text::is_upper(toks[idx].text[0])) return true;
    if (RX_PARTIZIP.fullmatch(k) || RX_PARTIZIP_IERT.fullmatch(k)) return true;
    return hat(DE_SATZKLAMMER, k);
  }
  if (hat(EN_VERBEN, k)) return false;
  if (praep && !hat(EN_PRONOMEN_SUBJ, k)) return true;
  return b_klasse == U"zahl" || b_klasse == U"farbe";
}

// For each of `n` places, where the run of places that `gehoert` takes and
// that starts there ends; found once from the back, so that every marker in
// a long run shares it instead of walking it again.
template <class Gehoert>
std::vector<std::size_t> lauf_enden(std::size_t n, Gehoert gehoert) {
  std::vector<std::size_t> ende(n + 1, n);
  for (std::size_t i = n; i-- > 0;) ende[i] = gehoert(i) ? ende[i + 1] : i;
  return ende;
}

// The runs of tokens that may follow a marker: separators alone, and
// separators mixed with second markers.
struct Laeufe {
  std::vector<std::size_t> trenner, mit_zweitmarkern;
};

Laeufe laeufe_nach_markern(const Woerter& low, std::u32string_view code) {
  const Menge* zweit = fuer(ZWEITMARKER, code);
  return {lauf_enden(low.size(), [&](std::size_t i) { return hat(NACH_MARKER, low[i]); }),
          lauf_enden(low.size(), [&](std::size_t i) {
            return hat(NACH_MARKER, low[i]) || (zweit != nullptr && hat(*zweit, low[i]));
          })};
}

// The first token of the new words after the marker and what may follow it.
std::size_t neue_woerter_ab(const Woerter& low, const Laeufe& laeufe, std::size_t r, std::u32string_view code) {
  r = laeufe.mit_zweitmarkern[r];
  if (const auto* vorspann = fuer(VORSPANN, code)) {
    for (const auto& paar : *vorspann) {
      if (folgt(low, r, paar)) return laeufe.trenner[r + paar.size()];
    }
  }
  return r;
}

// Whether a stretch of the text may stand between the old words and the new
// ones: besides letters, blanks, commas, dashes and ellipses, then at most
// one run of two or more periods followed by blanks, commas and dashes only.
// The text's non-letters are lined up once with the ends of those runs, so
// every stretch is judged at once: a gap that many markers share is not
// read again for each.
class Luecken {
 public:
  explicit Luecken(const Text& text) : vorher_(text.size() + 1, 0) {
    std::u32string reihe;
    for (std::size_t p = 0; p < text.size(); ++p) {
      if (!textrules::ist_buchstabe(text[p])) reihe += text[p];
      vorher_[p + 1] = reihe.size();
    }
    std::vector<bool> zwischen(reihe.size(), false);
    for (const text::Match& m : RX_ZWISCHEN.find_all(reihe)) {
      std::fill(zwischen.begin() + static_cast<std::ptrdiff_t>(m.start()),
                zwischen.begin() + static_cast<std::ptrdiff_t>(m.end()), true);
    }
    zwischen_ = lauf_enden(reihe.size(), [&](std::size_t j) { return zwischen[j]; });
    vorn_ = lauf_enden(reihe.size(), [&](std::size_t j) { return zwischen[j] || reihe[j] == U'\u2026'; });
    punkte_ = lauf_enden(reihe.size(), [&](std::size_t j) { return reihe[j] == U'.'; });
  }

  bool passt(std::size_t von, std::size_t bis) const {
    const std::size_t ende = vorher_[bis];
    const std::size_t punkte_ab = std::min(vorn_[vorher_[von]], ende);
    if (punkte_ab == ende) return true;
    const std::size_t punkte_bis = std::min(punkte_[punkte_ab], ende);
    return punkte_bis - punkte_ab >= 2 && std::min(zwischen_[punkte_bis], ende) == ende;
  }

 private:
  std::vector<std::size_t> vorher_;                   // non-letters before each place of the text
  std::vector<std::size_t> zwischen_, vorn_, punkte_;  // run ends among the non-letters
};

bool name_verboten(const std::vector<Tok>& toks, std::size_t a0, std::size_t r,
                   std::u32string_view code) {
  const Tok* vorn = a0 > 0 ? &toks[a0 - 1] : nullptr;
  const Tok* hinten = r + 1 < toks.size() ? &toks[r + 1] : nullptr;
  if (vorn && vorn->ist_wort() && text::is_upper(vorn->text[0])) return true;
  if (hinten && hinten->ist_wort() && (text::is_upper(hinten->text[0]) || hinten->text.size() == 1)) {
    return true;
  }
  if (!vorn || _funktion(code).count(vorn->klein) == 0) return true;
  return hat(KEIN_NAME, toks[a0].klein) || hat(KEIN_NAME, toks[r].klein);
}

std::optional<Text> versuche_laengen(const Text& text, const std::vector<Tok>& toks,
                                     const Woerter& low, std::size_t a_ende, std::size_t r,
                                     std::u32string_view code, bool stark) {
  const std::size_t n = toks.size();
  for (std::size_t k_len = 5; k_len >= 1; --k_len) {
    if (a_ende + 1 < k_len || r + k_len > n) continue;
    const std::size_t a0 = a_ende + 1 - k_len;
    const std::vector<Tok> a(toks.begin() + a0, toks.begin() + a_ende + 1);
    const std::vector<Tok> b(toks.begin() + r, toks.begin() + r + k_len);
    const auto wort = [](const Tok& t) { return t.ist_wort(); };
    if (!std::all_of(a.begin(), a.end(), wort) || !std::all_of(b.begin(), b.end(), wort)) continue;
    if (a0 > 0 && hat(NEGATION_DAVOR, low[a0 - 1])) continue;
    const bool satzanfang = _am_satzanfang(toks, a0);
    if (!_parallel(a, b, code, satzanfang)) continue;
    if (k_len == 1 && _klasse(b[0].text, code, false) == U"name" &&
        name_verboten(toks, a0, r, code)) {
      continue;
    }
    const std::u32string b_klasse = _klasse(b.back().text, code, false);
    const bool praep =
        k_len >= 2 && a[0].klein == b[0].klein && _funktion(code).count(a[0].klein) != 0;
    if (!satzanfang && !_ende_ok(toks, r + k_len, code, b_klasse, stark, praep)) continue;
    const std::u32string_view vorher = std::u32string_view(text).substr(0, a[0].von);
    if (satzanfang && text::is_upper(a[0].text[0]) && text::is_lower(b[0].text[0])) {
      return Text(vorher) + textrules::erstes_gross(b[0].text) + text.substr(b[0].bis);
    }
    return Text(vorher) + text.substr(b[0].von);
  }
  return std::nullopt;
}

std::optional<Text> _loese_einmal(const Text& text, std::u32string_view code) {
  const auto toks = _zerlege(text);
  const std::size_t n = toks.size();
  Woerter low;
  for (const auto& t : toks) low.push_back(t.klein);
  // The quotation test of every marker in one pass over the text.
  const std::vector<bool> zitiert = _anfuehrung_bis(text);
  const Laeufe laeufe = laeufe_nach_markern(low, code);
  const Luecken luecken(text);
  for (std::size_t i = 0; i < n; ++i) {
    const Marker* marker = _marker_bei(low, i, code);
    if (marker == nullptr || zitiert[toks[i].von]) continue;
    std::size_t k = i;
    while (k > 0 && hat(TRENNER, low[k - 1])) --k;
    const std::size_t trenner = i - k;
    if (trenner == 0 && !hat(OHNE_TRENNER, marker->woerter[0])) continue;
    if (std::count(low.begin() + k, low.begin() + i, U".") == 1) continue;
    if (k == 0 || !toks[k - 1].ist_wort()) continue;
    const std::size_t a_ende = k - 1;
    const std::size_t r = neue_woerter_ab(low, laeufe, i + marker->woerter.size(), code);
    if (r >= n || !toks[r].ist_wort()) continue;
    if (!luecken.passt(toks[a_ende].bis, toks[r].von)) continue;
    if (auto neu = versuche_laengen(text, toks, low, a_ende, r, code, marker->stark)) return neu;
  }
  return std::nullopt;
}

}  // namespace

std::pair<Text, int> loese_selbstkorrektur(const Text& text, std::u32string_view code) {
  if ((code != U"de" && code != U"en") || text.empty() || text.size() > MAX_LAENGE) {
    return {text, 0};
  }
  if (!RX_MARKERWORT.search(text)) return {text, 0};
  try {
    Text aktuell = text;
    int anzahl = 0;
    for (; anzahl < 6; ++anzahl) {
      auto neu = _loese_einmal(aktuell, code);
      if (!neu) break;
      aktuell = std::move(*neu);
    }
    return {aktuell, anzahl};
  } catch (const std::exception&) {
    return {text, 0};
  }
}

}  // namespace quorvel::saubere_saetze
