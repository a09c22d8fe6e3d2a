#include <algorithm>
#include <unordered_set>

#include "core/text/chars.h"
#include "dictation/textrules/muster.h"
#include "dictation/textrules/nachbearbeitung_regeln.h"

// Words and word groups the recogniser wrote twice in a row.
namespace quorvel::nachbearbeitung {
namespace {

using Menge = std::unordered_set<std::u32string>;

const Menge DOPPEL_UEBERALL{
    U"aber",  U"also",   U"am",     U"an",      U"and",     U"are",    U"at",    U"auch",
    U"auf",   U"aus",    U"bei",    U"but",     U"by",      U"dann",   U"dass",  U"denn",
    U"dich",  U"dir",    U"du",     U"durch",   U"euch",    U"for",    U"from",  U"für",
    U"gegen", U"haben",  U"hat",    U"hatte",   U"hinter",  U"i",      U"ich",   U"im",
    U"in",    U"is",     U"ist",    U"kann",    U"können",  U"mich",   U"mir",   U"mit",
    U"muss",  U"müssen", U"nach",   U"neben",   U"nicht",   U"noch",   U"not",   U"nur",
    U"ob",    U"oder",   U"of",     U"ohne",    U"on",      U"or",     U"schon", U"seit",
    U"sind",  U"soll",   U"sollen", U"sondern", U"the",     U"to",     U"um",    U"und",
    U"uns",   U"unter",  U"vom",    U"von",     U"vor",     U"war",    U"waren", U"was",
    U"we",    U"weil",   U"wenn",   U"werden",  U"were",    U"will",   U"wir",   U"wird",
    U"with",  U"wollen", U"you",    U"zu",      U"zum",     U"zur",    U"zwischen", U"über"};

const Menge DOPPEL_SATZANFANG{
    U"a",     U"an",   U"da",   U"das",   U"dem",   U"den",   U"der",   U"des",
    U"die",   U"ein",  U"eine", U"einem", U"einen", U"einer", U"eines", U"er",
    U"es",    U"he",   U"heute", U"hier", U"ihr",   U"it",    U"jetzt", U"man",
    U"she",   U"sie",  U"they", U"this",  U"was",   U"wer",   U"wie",   U"wo"};

const Menge VERSTAERKER{U"doch",  U"echt",   U"ganz", U"gar",   U"hm",     U"immer",
                        U"ja",    U"ne",     U"nee",  U"nein",  U"nie",    U"no",
                        U"ok",    U"okay",   U"quite", U"really", U"sehr", U"so",
                        U"total", U"very",   U"voll", U"wirklich", U"yes"};

constexpr std::size_t PHRASE_FENSTER[] = {4, 3, 2};

std::vector<std::u32string> kleine_formen(const Text& text, const std::vector<Wort>& treffer) {
  std::vector<std::u32string> out;
  out.reserve(treffer.size());
  for (const Wort& w : treffer) out.push_back(text::lower(stueck(text, w)));
  return out;
}

bool luecke_leer(const Text& text, const std::vector<Wort>& treffer, std::size_t j) {
  return nur_leerraum(std::u32string_view(text).substr(treffer[j].bis,
                                                       treffer[j + 1].von - treffer[j].bis));
}

bool fenster_passt(const Text& text, const std::vector<Wort>& treffer,
                   const std::vector<std::u32string>& klein, std::size_t i, std::size_t n) {
  if (!std::equal(klein.begin() + i, klein.begin() + i + n, klein.begin() + i + n)) return false;
  for (std::size_t j = i; j + 1 < i + 2 * n; ++j) {
    if (!luecke_leer(text, treffer, j)) return false;
  }
  return !std::all_of(klein.begin() + i, klein.begin() + i + n,
                      [](const std::u32string& w) { return VERSTAERKER.count(w) != 0; });
}

}  // namespace

Text _regel_dopplung(const Text& text, bool ist_textanfang, Aenderungen& aenderungen) {
  const auto treffer = woerter(text);
  const std::size_t n = treffer.size();
  if (n < 2) return text;
  const auto kleine = kleine_formen(text, treffer);
  if (std::adjacent_find(kleine.begin(), kleine.end()) == kleine.end()) return text;
  const auto anfaenge = _satzanfaenge(text, ist_textanfang);
  Text out;
  std::size_t letzte = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j + 1 < n && kleine[j + 1] == kleine[i] && luecke_leer(text, treffer, j)) ++j;
    const std::u32string& wort = kleine[i];
    const bool erlaubt = DOPPEL_UEBERALL.count(wort) != 0 ||
                         (ist_anfang(anfaenge, treffer[i].von) && DOPPEL_SATZANFANG.count(wort) != 0);
    if (j > i && erlaubt) {
      out.append(text, letzte, treffer[i].bis - letzte);
      letzte = treffer[j].bis;
      aenderungen.push_back(textrules::zaehlzeile(
          "Wortdopplung entfernt: \"" + textrules::u8(stueck(text, treffer[i])) + "\" (",
          j - i + 1));
    }
    i = j + 1;
  }
  if (letzte == 0) return text;
  out.append(text, letzte);
  return out;
}

Text _regel_phrasendopplung(const Text& text, Aenderungen& aenderungen) {
  const auto treffer = woerter(text);
  if (treffer.size() < 4) return text;
  const auto klein = kleine_formen(text, treffer);
  std::vector<bool> belegt(treffer.size(), false);
  std::vector<std::pair<std::size_t, std::size_t>> schnitte;
  for (const std::size_t n : PHRASE_FENSTER) {
    if (treffer.size() < 2 * n) continue;
    const std::size_t grenze = treffer.size() - 2 * n;
    for (std::size_t i = 0; i <= grenze;) {
      if (belegt[i] || !fenster_passt(text, treffer, klein, i, n)) {
        ++i;
        continue;
      }
      schnitte.emplace_back(treffer[i].von, treffer[i + n].von);
      std::fill(belegt.begin() + i, belegt.begin() + i + n, true);
      i += n;
    }
  }
  if (schnitte.empty()) return text;
  std::sort(schnitte.begin(), schnitte.end());
  Text out;
  std::size_t letzte = 0;
  for (const auto& [von, bis] : schnitte) {
    if (von > letzte) out.append(text, letzte, von - letzte);
    letzte = std::max(letzte, bis);
  }
  out.append(text, letzte);
  aenderungen.push_back(
      textrules::zaehlzeile("Doppelt gesprochene Wortgruppe entfernt (", schnitte.size()));
  return out;
}

}  // namespace quorvel::nachbearbeitung
