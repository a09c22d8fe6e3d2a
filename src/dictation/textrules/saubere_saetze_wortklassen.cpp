#include "dictation/textrules/saubere_saetze_wortklassen.h"

#include <algorithm>
#include <optional>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"

namespace quorvel::saubere_saetze {
namespace {

using Menge = std::unordered_set<std::u32string>;

const Menge ZAHLEN_WOERTER{
    U"acht",     U"achtzehn",  U"achtzig",   U"drei",      U"dreissig",  U"dreizehn",
    U"dreißig",  U"eight",     U"eighteen",  U"eighty",    U"ein",       U"eine",
    U"eins",     U"eleven",    U"elf",       U"fifteen",   U"fifty",     U"five",
    U"forty",    U"four",      U"fourteen",  U"fuenf",     U"fuenfzehn", U"fuenfzig",
    U"fünf",     U"fünfzehn",  U"fünfzig",   U"hundert",   U"hundred",   U"neun",
    U"neunzehn", U"neunzig",   U"nine",      U"nineteen",  U"ninety",    U"null",
    U"one",      U"sechs",     U"sechzehn",  U"sechzig",   U"seven",     U"seventeen",
    U"seventy",  U"sieben",    U"siebzehn",  U"siebzig",   U"six",       U"sixteen",
    U"sixty",    U"tausend",   U"ten",       U"thirteen",  U"thirty",    U"thousand",
    U"three",    U"twelve",    U"twenty",    U"two",       U"vier",      U"vierzehn",
    U"vierzig",  U"zehn",      U"zero",      U"zwanzig",   U"zwei",      U"zwoelf",
    U"zwölf"};
const Menge TAGE{U"dienstag", U"donnerstag", U"freitag",  U"friday",   U"mittwoch",
                 U"monday",   U"montag",     U"samstag",  U"saturday", U"sonnabend",
                 U"sonntag",  U"sunday",     U"thursday", U"tuesday",  U"wednesday"};
const Menge MONATE{U"april",   U"august",   U"december",  U"dezember", U"februar",
                   U"february", U"januar",  U"january",   U"juli",     U"july",
                   U"june",    U"juni",     U"jänner",    U"maerz",    U"mai",
                   U"march",   U"märz",     U"november",  U"october",  U"oktober",
                   U"september"};
const Menge FARBEN{U"beige",  U"black",  U"blau",   U"blue",    U"braun",  U"brown",  U"gelb",
                   U"gold",   U"grau",   U"gray",   U"green",   U"grey",   U"gruen",  U"grün",
                   U"lila",   U"navy",   U"orange", U"pink",    U"purple", U"red",    U"rosa",
                   U"rot",    U"schwarz", U"silber", U"silver", U"tuerkis", U"türkis", U"violet",
                   U"violett", U"weiss", U"weiß",   U"white",   U"yellow"};
const Menge FARB_ENDUNGEN{U"e", U"en", U"em", U"er", U"es"};
const Menge RICHTUNG{U"down",   U"east",   U"hinten", U"left",   U"links",  U"norden", U"north",
                     U"oben",   U"osten",  U"rechts", U"right",  U"south",  U"sueden", U"süden",
                     U"unten",  U"up",     U"vorne",  U"west",   U"westen"};
const Menge ZEIT{U"abends",    U"gestern",  U"heute",      U"mittags",     U"morgen",
                 U"morgens",   U"nachmittags", U"nachts",  U"today",       U"tomorrow",
                 U"uebermorgen", U"vorgestern", U"vormittags", U"yesterday", U"übermorgen"};
const Menge PRONOMEN{U"dich", U"dir",  U"du",   U"er",  U"es",   U"euch", U"he",
                     U"her",  U"him",  U"ich",  U"ihm", U"ihn",  U"ihnen", U"ihr",
                     U"mich", U"mir",  U"she",  U"sie", U"them", U"they", U"uns",
                     U"us",   U"we",   U"wir",  U"you"};
const Menge FUNKTION_DE{U"ab",   U"am",    U"an",     U"auf",   U"aus",    U"bei",   U"bis",
                        U"durch", U"fuer", U"für",    U"gegen", U"hinter", U"im",    U"in",
                        U"je",   U"mit",   U"nach",   U"neben", U"ohne",   U"pro",   U"seit",
                        U"ueber", U"um",   U"unter",  U"vom",   U"von",    U"vor",   U"wegen",
                        U"zu",   U"zum",   U"zur",    U"zwischen", U"über"};
const Menge FUNKTION_EN{U"about", U"after",  U"around", U"at",    U"before", U"by",   U"for",
                        U"from",  U"in",     U"into",   U"near",  U"of",     U"on",   U"over",
                        U"per",   U"since",  U"through", U"to",   U"under",  U"until", U"with"};
const Menge KEINE{};

const std::vector<std::u32string>& ZAHL_ATOME() {
  static const auto atome = [] {
    std::vector<std::u32string> liste{
        U"null",    U"eins",    U"ein",     U"eine",    U"zwei",    U"drei",   U"vier",
        U"fünf",    U"fuenf",   U"sechs",   U"sech",    U"sieben",  U"sieb",   U"acht",
        U"neun",    U"zehn",    U"elf",     U"zwölf",   U"zwoelf",  U"zwanzig", U"dreißig",
        U"dreissig", U"vierzig", U"fünfzig", U"fuenfzig", U"sechzig", U"siebzig", U"achtzig",
        U"neunzig", U"hundert", U"tausend", U"und"};
    std::stable_sort(liste.begin(), liste.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return liste;
  }();
  return atome;
}

const std::u32string ALNUM = U"[\\p{L}\\p{N}]";
const std::u32string BUCHSTABE(textrules::BUCHSTABE);

const text::Regex RX_ZAHL(U"\\d++(?:[.,:]\\d++)*+");
const text::Regex RX_TAGESZAHL(U"\\d{1,2}\\.");
const text::Regex RX_ZUSAMMEN(
    U"(?:ein|zwei|drei|vier|fünf|fuenf|sechs|sieben|acht|neun)und(?:zwanzig|dreißig|dreissig|"
    U"vierzig|fünfzig|fuenfzig|sechzig|siebzig|achtzig|neunzig)");
const text::Regex RX_ORDINAL_DE(
    U"(?:erst|zweit|dritt|viert|fünft|fuenft|sechst|siebt|siebent|acht|neunt|zehnt|elft|zwölft|"
    U"zwoelft|(?:drei|vier|fünf|fuenf|sech|sieb|acht|neun)zehnt|"
    U"(?:zwan|vier|fünf|fuenf|sech|sieb|acht|neun)zigst|dreißigst|dreissigst|hundertst|tausendst)"
    U"(?:e|en|em|er|es)?");
const text::Regex RX_ORDINAL_EN(
    U"(?:\\d+(?:st|nd|rd|th)|first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|"
    U"eleventh|twelfth|(?:thir|four|fif|six|seven|eigh|nine)teenth|"
    U"(?:twen|thir|for|fif|six|seven|eigh|nine)tieth)");
const text::Regex RX_DATEI(ALNUM + U"++(?:[-_]" + ALNUM + U"++)*+\\." + BUCHSTABE + ALNUM + U"{0,4}");

bool ganz(const text::Regex& rx, std::u32string_view w) { return rx.fullmatch(w).has_value(); }

bool geht(std::u32string_view w, std::size_t i, std::vector<std::optional<bool>>& memo) {
  if (i == w.size()) return true;
  if (memo[i]) return *memo[i];
  bool ja = false;
  for (const auto& block : ZAHL_ATOME()) {
    if (w.compare(i, block.size(), block) == 0 && geht(w, i + block.size(), memo)) {
      ja = true;
      break;
    }
  }
  memo[i] = ja;
  return ja;
}

bool alle_teile_zahlen(std::u32string_view w) {
  if (w.find(U'-') == std::u32string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t ende = w.find(U'-', start);
    const std::u32string teil(w.substr(start, ende == std::u32string_view::npos ? ende : ende - start));
    if (teil.empty() || ZAHLEN_WOERTER.count(teil) == 0) return false;
    if (ende == std::u32string_view::npos) return true;
    start = ende + 1;
  }
}

bool ist_farbe(const std::u32string& w) {
  for (std::size_t weg = 0; weg <= 2 && weg < w.size(); ++weg) {
    const std::u32string x = w.substr(0, w.size() - weg);
    if (x.size() < 3 || FARBEN.count(x) == 0) continue;
    if (weg == 0 || FARB_ENDUNGEN.count(w.substr(x.size())) != 0) return true;
  }
  return false;
}

bool ist_name(std::u32string_view wort, std::u32string_view code, bool satzanfang) {
  if (code != U"en" || satzanfang || wort.empty() || !text::is_upper(wort[0]) || wort == U"I") {
    return false;
  }
  return std::all_of(wort.begin(), wort.end(), [](char32_t c) { return text::is_letter(c); });
}

}  // namespace

const Menge& _funktion(std::u32string_view code) {
  if (code == U"de") return FUNKTION_DE;
  if (code == U"en") return FUNKTION_EN;
  return KEINE;
}

bool _ist_zusammengesetzte_zahl(std::u32string_view w) {
  if (w.size() < 6 || !std::all_of(w.begin(), w.end(), [](char32_t c) { return text::is_letter(c); })) {
    return false;
  }
  std::vector<std::optional<bool>> memo(w.size());
  return geht(w, 0, memo);
}

std::u32string _klasse(std::u32string_view wort, std::u32string_view code, bool satzanfang) {
  const std::u32string w = text::lower(wort);
  if (ganz(RX_ZAHL, w) || ZAHLEN_WOERTER.count(w) != 0 || ganz(RX_ZUSAMMEN, w)) return U"zahl";
  if (ganz(RX_TAGESZAHL, w) || _ist_zusammengesetzte_zahl(w)) return U"zahl";
  if (ganz(RX_DATEI, w)) return U"datei";
  if (alle_teile_zahlen(w) || ganz(RX_ORDINAL_DE, w) || ganz(RX_ORDINAL_EN, w)) return U"zahl";
  if (TAGE.count(w) != 0) return U"tag";
  if (MONATE.count(w) != 0) return U"monat";
  if (ist_farbe(w)) return U"farbe";
  if (RICHTUNG.count(w) != 0) return U"richtung";
  if (ZEIT.count(w) != 0) return U"zeit";
  if (PRONOMEN.count(w) != 0) return U"pronomen";
  if (ist_name(wort, code, satzanfang)) return U"name";
  return {};
}

bool _gleicher_stamm(std::u32string_view x, std::u32string_view y) {
  const std::size_t kurz = std::min(x.size(), y.size());
  const std::size_t lang = std::max(x.size(), y.size());
  if (kurz < 4 || lang - kurz > 2) return false;
  return x.substr(0, y.size()) == y || y.substr(0, x.size()) == x;
}

bool _parallel(const std::vector<Tok>& a, const std::vector<Tok>& b, std::u32string_view code,
               bool satzanfang) {
  if (a.size() != b.size() || a.empty()) return false;
  bool gleich = true;
  for (std::size_t k = 0; k < a.size() && gleich; ++k) gleich = a[k].klein == b[k].klein;
  if (gleich) return false;
  if (a.size() == 1) {
    const std::u32string ka = _klasse(a[0].text, code, satzanfang);
    return !ka.empty() && ka == _klasse(b[0].text, code, false);
  }
  if (a.size() <= 3 && a[0].klein == b[0].klein && _funktion(code).count(a[0].klein) != 0) {
    return true;
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].klein == b[k].klein || _gleicher_stamm(a[k].klein, b[k].klein)) continue;
    const std::u32string ka = _klasse(a[k].text, code, false);
    if (ka.empty() || ka == U"name" || ka != _klasse(b[k].text, code, false)) return false;
  }
  return true;
}

}  // namespace quorvel::saubere_saetze
