#include "dictation/guards/loopguard/finder.h"

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "core/text/utf.h"

#include <set>

namespace quorvel::loopguard {
namespace {

constexpr std::u32string_view RAND =
    U" \t\r\n.,;:!?\u2026\"'\u201E\u201C\u201D\u201A\u2018\u2019\u00BB\u00AB\u203A\u2039()[]{}<>*_~/\\|-+=#\u2013\u2014";


std::set<std::u32string> words(std::initializer_list<const char*> list) {
  std::set<std::u32string> out;
  for (const char* w : list) out.insert(text::from_utf8(w));
  return out;
}

const std::set<std::u32string>& zahlwoerter() {
  static const auto set = words(
      {"null", "ein", "eine", "eins", "zwei", "drei", "vier", "fünf", "fuenf", "sechs", "sieben",
       "acht", "neun", "zehn", "elf", "zwölf", "zwoelf", "dreizehn", "vierzehn", "fünfzehn",
       "fuenfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn", "zwanzig", "dreißig",
       "dreissig", "vierzig", "fünfzig", "fuenfzig", "sechzig", "siebzig", "achtzig", "neunzig",
       "hundert", "tausend", "million", "millionen", "milliarde", "milliarden", "zero", "one",
       "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve",
       "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety", "hundred",
       "thousand"});
  return set;
}

const std::set<std::u32string>& einheiten() {
  static const auto set = words(
      {"mm", "cm", "dm", "m", "km", "ft", "inch", "zoll", "mm²", "cm²", "m²", "km²", "qm", "mm3",
       "cm³", "m³", "ml", "cl", "dl", "l", "mg", "g", "kg", "t", "lb", "oz", "s", "sek", "min",
       "h", "std", "uhr", "tag", "tage", "woche", "wochen", "monat", "monate", "jahr", "jahre",
       "km/h", "m/s", "v", "w", "kw", "kwh", "wh", "a", "ma", "mah", "hz", "khz", "mhz", "ghz",
       "kb", "mb", "gb", "tb", "kbit", "mbit", "gbit", "px", "dpi", "pt", "euro", "eur", "€",
       "cent", "ct", "dollar", "usd", "$", "£", "%", "prozent", "°", "°c", "°f", "grad", "stück",
       "stueck", "stk", "und", "bis", "pro", "je", "mal", "x", "×", "c", "f"});
  return set;
}

const text::Regex& ziffern() {
  static const text::Regex re(U"\\d+([.,]\\d+)?");
  return re;
}

const text::Regex& ziffer_mit_einheit() {
  static const text::Regex re(
      U"\\d+(?:[.,]\\d+)?[\\s\\x{1c}-\\x{1f}\\x{85}]*([\\p{L}\\p{Nl}\\p{No}]{1,4}[\u00B2\u00B3]?|"
      U"[\u00B0%\u20AC$\u00A3][\\p{L}\\p{N}_]{0,2}|/[\\p{L}\\p{N}_]+)");
  return re;
}

enum class Art { Zahl, Einheit, Wort };

Art art(std::u32string_view norm) {
  if (_ist_zahl(norm) || ziffer_mit_einheit().fullmatch(norm)) return Art::Zahl;
  if (einheiten().count(std::u32string(norm))) return Art::Einheit;
  return Art::Wort;
}

bool nur_zahlen(const std::vector<Art>& arten, std::size_t from, std::size_t count) {
  bool zahl = false;
  for (std::size_t i = from; i < from + count; ++i) {
    if (arten[i] == Art::Wort) return false;
    zahl = zahl || arten[i] == Art::Zahl;
  }
  return zahl;
}

bool satzende_innen(const std::vector<std::u32string>& trenner, std::size_t first, std::size_t laenge) {
  for (std::size_t i = first; i + 1 < first + laenge; ++i) {
    if (hat_satzende(trenner[i])) return true;
  }
  return false;
}

// Occurrences of the block at s (the first included) back to back.
std::size_t zaehle(const std::vector<Tok>& toks, const std::vector<std::u32string>& trenner,
                   std::size_t s, std::size_t laenge, const Gleich& gleich) {
  std::size_t k = 1;
  for (;;) {
    const std::size_t j = s + k * laenge;
    if (j + laenge > toks.size() || !ist_glatt(trenner[j - 1]) || satzende_innen(trenner, j, laenge)) break;
    bool same = true;
    for (std::size_t m = 0; m < laenge && same; ++m) same = gleich(toks[j + m].norm, toks[s + m].norm);
    if (!same) break;
    ++k;
  }
  return k;
}

}  // namespace

std::pair<std::vector<Tok>, std::vector<std::u32string>> _zerlege(std::u32string_view text) {
  std::vector<Tok> toks;
  std::vector<std::pair<std::size_t, std::size_t>> cores;  // core [from, to) per token
  std::size_t i = 0;
  while (i < text.size()) {
    if (text::is_space(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !text::is_space(text[end])) ++end;
    std::size_t from = i;
    while (from < end && ist_rand(text[from])) ++from;
    std::size_t to = end;
    while (to > from && ist_rand(text[to - 1])) --to;
    if (from == to) from = to = end;  // edge characters only: all of it is the left edge
    toks.push_back({i, end, text::lower(text.substr(from, to - from))});
    cores.emplace_back(from, to);
    i = end;
  }
  std::vector<std::u32string> trenner;
  for (std::size_t t = 0; t + 1 < toks.size(); ++t) {
    const std::size_t from = cores[t].second;
    const std::size_t to = cores[t + 1].first;
    trenner.emplace_back(text.substr(from, to - from));
  }
  return {std::move(toks), std::move(trenner)};
}

bool _ist_zahl(std::u32string_view norm) {
  return zahlwoerter().count(std::u32string(norm)) > 0 || ziffern().fullmatch(norm).has_value();
}

bool _nur_zahlen(const std::vector<Tok>& block) {
  std::vector<Art> arten;
  for (const Tok& t : block) arten.push_back(art(t.norm));
  return nur_zahlen(arten, 0, arten.size());
}

bool ist_rand(char32_t c) { return RAND.find(c) != std::u32string_view::npos; }

bool _gleich(std::u32string_view a, std::u32string_view b) { return a == b; }

bool _aehnlich(std::u32string_view a, std::u32string_view b) {
  if (a == b) return true;
  if (a.size() < MIN_LAENGE_TOLERANZ || b.size() < MIN_LAENGE_TOLERANZ) return false;
  if (a.size() == b.size()) {
    std::size_t diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff += a[i] != b[i];
    return diff <= 1;
  }
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t p = 0;
  while (p < a.size() && a[p] == b[p]) ++p;
  return a.substr(p) == b.substr(p + 1);
}

std::optional<std::size_t> _k_schneiden(std::size_t laenge) {
  if (laenge == 1) return 6;
  if (laenge == 2) return 4;
  if (laenge <= MAX_BLOCK) return 3;
  return std::nullopt;
}

std::optional<std::size_t> _k_verdacht(std::size_t laenge) {
  if (laenge == 1) return 4;
  if (laenge <= MAX_BLOCK) return 2;
  return std::nullopt;
}

bool hat_satzende(std::u32string_view trenner) {
  return trenner.find_first_of(U".!?\u2026") != std::u32string_view::npos;
}

bool ist_glatt(std::u32string_view trenner) {
  const std::u32string_view core = text::strip(trenner);
  return core.empty() || core == U",";
}

std::vector<Schleife> _finde(std::u32string_view text, const KNoetig& k_noetig, const Gleich& gleich) {
  const auto [toks, trenner] = _zerlege(text);
  std::vector<Art> arten;
  for (const Tok& t : toks) arten.push_back(t.norm.empty() ? Art::Wort : art(t.norm));
  std::vector<Schleife> out;
  const std::size_t n = toks.size();
  std::size_t s = 0;
  while (s < n) {
    std::size_t won = 0;
    std::size_t won_k = 0;
    for (std::size_t L = 1; L <= MAX_BLOCK && s + 2 * L <= n; ++L) {
      if (toks[s + L - 1].norm.empty()) break;
      const auto needed = k_noetig(L);
      if (!needed || satzende_innen(trenner, s, L) || nur_zahlen(arten, s, L)) continue;
      const std::size_t k = zaehle(toks, trenner, s, L, gleich);
      if (k >= *needed) {
        won = L;
        won_k = k;
        break;
      }
    }
    if (won == 0) {
      ++s;
      continue;
    }
    std::u32string block;
    for (std::size_t m = 0; m < won; ++m) block += (m ? U" " : U"") + toks[s + m].norm;
    out.push_back({toks[s + won - 1].ende, toks[s + won * won_k - 1].ende, std::move(block), won, won_k});
    s += won * won_k;
  }
  return out;
}

}  // namespace quorvel::loopguard
