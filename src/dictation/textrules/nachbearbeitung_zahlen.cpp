#include <functional>
#include <unordered_map>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

// German number words written as digits before a unit, as the day before a
// month, and after "Nummer".
namespace quorvel::nachbearbeitung {
namespace {

using Zahlen = std::unordered_map<std::u32string, int>;

void mit_ss_form(Zahlen& map) {
  Zahlen zusatz;
  for (const auto& [key, wert] : map) {
    if (key.find(U'ß') == std::u32string::npos) continue;
    std::u32string ss = key;
    for (std::size_t p = ss.find(U'ß'); p != std::u32string::npos; p = ss.find(U'ß', p + 2)) {
      ss.replace(p, 1, U"ss");
    }
    zusatz.emplace(ss, wert);
  }
  map.insert(zusatz.begin(), zusatz.end());
}

struct Einheit {
  std::u32string_view wort;
  int wert;
};

constexpr Einheit EINER[] = {{U"ein", 1},  {U"zwei", 2}, {U"drei", 3},   {U"vier", 4}, {U"fünf", 5},
                             {U"sechs", 6}, {U"sieben", 7}, {U"acht", 8}, {U"neun", 9}};
constexpr Einheit ZEHNER[] = {{U"zwanzig", 20}, {U"dreißig", 30}, {U"vierzig", 40},
                              {U"fünfzig", 50}, {U"sechzig", 60}, {U"siebzig", 70},
                              {U"achtzig", 80}, {U"neunzig", 90}};

Zahlen _zahlwoerter() {
  Zahlen map{{U"null", 0},      {U"eins", 1},      {U"zwei", 2},       {U"drei", 3},
             {U"vier", 4},      {U"fünf", 5},      {U"sechs", 6},      {U"sieben", 7},
             {U"acht", 8},      {U"neun", 9},      {U"zehn", 10},      {U"elf", 11},
             {U"zwölf", 12},    {U"dreizehn", 13}, {U"vierzehn", 14},  {U"fünfzehn", 15},
             {U"sechzehn", 16}, {U"siebzehn", 17}, {U"achtzehn", 18},  {U"neunzehn", 19},
             {U"hundert", 100}, {U"tausend", 1000}};
  for (const auto& z : ZEHNER) map.emplace(z.wort, z.wert);
  for (const auto& e : EINER) {
    for (const auto& z : ZEHNER) {
      map.emplace(std::u32string(e.wort) + U"und" + std::u32string(z.wort), e.wert + z.wert);
    }
  }
  mit_ss_form(map);
  return map;
}

Zahlen _ordnungszahlen() {
  std::vector<std::pair<std::u32string, int>> staemme{
      {U"erst", 1},       {U"zweit", 2},      {U"dritt", 3},      {U"viert", 4},
      {U"fünft", 5},      {U"sechst", 6},     {U"siebt", 7},      {U"acht", 8},
      {U"neunt", 9},      {U"zehnt", 10},     {U"elft", 11},      {U"zwölft", 12},
      {U"dreizehnt", 13}, {U"vierzehnt", 14}, {U"fünfzehnt", 15}, {U"sechzehnt", 16},
      {U"siebzehnt", 17}, {U"achtzehnt", 18}, {U"neunzehnt", 19}, {U"zwanzigst", 20},
      {U"dreißigst", 30}};
  for (const auto& e : EINER) staemme.emplace_back(std::u32string(e.wort) + U"undzwanzigst", 20 + e.wert);
  staemme.emplace_back(U"einunddreißigst", 31);
  Zahlen map;
  for (const auto& [stamm, wert] : staemme) {
    for (const auto endung : {U"e", U"en", U"er", U"es", U"em"}) map.emplace(stamm + endung, wert);
  }
  mit_ss_form(map);
  return map;
}

const Zahlen& ZAHLWORT() {
  static const Zahlen map = _zahlwoerter();
  return map;
}

const Zahlen& ORDNUNGSZAHL() {
  static const Zahlen map = _ordnungszahlen();
  return map;
}

const std::u32string WORTZEICHEN_KLASSE = U"[A-Za-zÄÖÜäöüßÁÉÍÓÚáéíóúÀÈàèÂÊÎÔÛâêîôûÑñÇç]";
const std::u32string VOR = U"(?<!" + std::u32string(text::WORD) + U")";
const std::u32string NACH = U"(?!" + std::u32string(text::WORD) + U")";

const text::Regex RX_EINHEIT(
    VOR + U"(" + WORTZEICHEN_KLASSE + U"+)([ \\t]+)(Prozent|Prozentpunkte|Prozentpunkten|Euro|"
    U"Cent|Dollar|Franken|Pfund|Grad|Uhr|Kilometer|Meter|Zentimeter|Millimeter|Kilogramm|Kilo|"
    U"Gramm|Tonnen|Liter|Milliliter|Gigabyte|Megabyte|Terabyte|Kilobyte|GB|MB|TB|KB|Pixel|"
    U"Megapixel|Hertz|Watt|Volt|Bit|Byte)" + NACH);
const text::Regex RX_MONAT(VOR + U"(" + WORTZEICHEN_KLASSE +
                           U"+)([ \\t]+)(Januar|Februar|März|April|Mai|Juni|Juli|August|"
                           U"September|Oktober|November|Dezember)" + NACH);
const text::Regex RX_ZAEHLWORT(VOR + U"(Nummer|Nr\\.)([ \\t]+)(" + WORTZEICHEN_KLASSE + U"+)" +
                               NACH);

std::u32string ziffern(int wert) { return textrules::u32(std::to_string(wert)); }

}  // namespace

bool ist_zahlwort(std::u32string_view klein) {
  return ZAHLWORT().count(std::u32string(klein)) != 0;
}

std::optional<int> zahlwort_wert(std::u32string_view klein) {
  const auto it = ZAHLWORT().find(std::u32string(klein));
  if (it == ZAHLWORT().end()) return std::nullopt;
  return it->second;
}

Text _regel_zahlen(const Text& text, const Geschuetzt& geschuetzt, Aenderungen& aenderungen) {
  std::size_t zaehler = 0;
  // The value of `wort` in `tabelle`, unless the user keeps the word.
  const auto wert = [&](std::u32string_view wort, const Zahlen& tabelle) -> std::optional<int> {
    const std::u32string klein = text::lower(wort);
    if (geschuetzt.count(klein) != 0) return std::nullopt;
    const auto it = tabelle.find(klein);
    if (it == tabelle.end()) return std::nullopt;
    ++zaehler;
    return it->second;
  };
  Text t = RX_EINHEIT.substitute(text, [&](const text::Match& m) {
    const auto w = wert(m.str(1), ZAHLWORT());
    if (!w) return Text(m.str());
    return ziffern(*w) + Text(m.str(2)) + Text(m.str(3));
  });
  t = RX_MONAT.substitute(t, [&](const text::Match& m) {
    const auto w = wert(m.str(1), ORDNUNGSZAHL());
    if (!w) return Text(m.str());
    return ziffern(*w) + U"." + Text(m.str(2)) + Text(m.str(3));
  });
  t = RX_ZAEHLWORT.substitute(t, [&](const text::Match& m) {
    const auto w = wert(m.str(3), ZAHLWORT());
    if (!w) return Text(m.str());
    return Text(m.str(1)) + Text(m.str(2)) + ziffern(*w);
  });
  if (zaehler == 0) return text;
  aenderungen.push_back(textrules::zaehlzeile("Zahl als Ziffer geschrieben (", zaehler));
  return t;
}

}  // namespace quorvel::nachbearbeitung
