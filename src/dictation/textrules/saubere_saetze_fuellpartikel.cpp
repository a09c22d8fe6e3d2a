#include <algorithm>
#include <unordered_set>

#include "core/text/chars.h"
#include "core/text/regex.h"
#include "dictation/textrules/saubere_saetze.h"
#include "dictation/textrules/saubere_saetze_token.h"

// Filler particles ("halt", "sozusagen", "you know") where they are surely
// dispensable; a particle that may be meant stays.
namespace quorvel::saubere_saetze {
namespace {

using Menge = std::unordered_set<std::u32string>;

const text::Regex RX_PARTIKELWORT(U"(?<![\\p{L}\\p{N}_])(?:halt|sozusagen|know|mean|sort|kind|like)"
                                  U"(?![\\p{L}\\p{N}_])",
                                  {.caseless = true});

const Menge HALT_LINKS_NEIN{U"aber", U"bitte", U"dann",  U"denn",   U"doch",    U"ja",
                            U"jetzt", U"mal",  U"nein",  U"nur",    U"oder",    U"schnell",
                            U"so",   U"sofort", U"sondern", U"stop", U"stopp",  U"und"};
const Menge HALT_RECHTS_NEIN{U"ab",    U"an",    U"auf",   U"aus",     U"bei",   U"bereit",
                             U"da",    U"das",   U"dem",   U"den",     U"dich",  U"die",
                             U"dir",   U"durch", U"ein",   U"es",      U"euch",  U"fern",
                             U"fest",  U"gemacht", U"hier", U"ihm",    U"ihn",   U"inne",
                             U"kurz",  U"mache", U"machen", U"macht",  U"mal",   U"mich",
                             U"mir",   U"mit",   U"sie",   U"stand",   U"still", U"uns",
                             U"vor",   U"wo",    U"zu",    U"zurueck", U"zurück"};
const Menge HALT_KOMMA_RECHTS_NEIN{U"bitte", U"da",    U"hier",    U"jetzt", U"kein",
                                   U"keine", U"mal",   U"nicht",   U"schnell", U"sofort",
                                   U"still", U"stop",  U"stopp"};
const Menge META_DAVOR{U"ausdruck", U"begriff", U"floskel", U"formulierung", U"fuellwort",
                       U"füllwort", U"vokabel", U"woerter", U"wort",         U"worte",
                       U"wörter"};
const std::vector<std::vector<std::u32string>> EN_PARTIKEL{
    {U"you", U"know"}, {U"i", U"mean"}, {U"sort", U"of"}, {U"kind", U"of"}, {U"like"}};
const Menge EN_GRENZE{U",", U".", U"!", U"?", U"\u2026"};

bool _links_im_satz(const std::vector<Tok>& toks, std::size_t i) {
  std::size_t k = i;
  while (k > 0 && toks[k - 1].text == U",") --k;
  return k > 0 && toks[k - 1].ist_wort();
}

bool halt_entbehrlich(const std::vector<Tok>& toks, std::size_t i) {
  const std::size_t n = toks.size();
  std::size_t links = i - 1;
  bool komma_links = false;
  if (toks[links].text == U",") {
    if (i < 2) return false;
    links = i - 2;
    komma_links = true;
  }
  std::size_t rechts = i + 1;
  bool komma_rechts = false;
  if (toks[rechts].text == U",") {
    if (i + 2 >= n) return false;
    rechts = i + 2;
    komma_rechts = true;
  }
  if (!toks[links].ist_wort() || !toks[rechts].ist_wort()) return false;
  if (HALT_LINKS_NEIN.count(toks[links].klein) != 0) return false;
  if (HALT_RECHTS_NEIN.count(toks[rechts].klein) != 0) return false;
  return !(komma_links && komma_rechts && HALT_KOMMA_RECHTS_NEIN.count(toks[rechts].klein) != 0);
}

std::vector<Stelle> deutsch(const std::vector<Tok>& toks) {
  std::vector<Stelle> out;
  for (std::size_t i = 1; i < toks.size(); ++i) {
    if (toks[i].text == U"sozusagen") {
      if (META_DAVOR.count(toks[i - 1].klein) == 0 && _links_im_satz(toks, i)) {
        out.emplace_back(toks[i].von, toks[i].bis);
      }
    } else if (toks[i].text == U"halt" && i + 1 < toks.size() && halt_entbehrlich(toks, i)) {
      out.emplace_back(toks[i].von, toks[i].bis);
    }
  }
  return out;
}

std::size_t folge_laenge(const std::vector<Tok>& toks, std::size_t i) {
  for (const auto& folge : EN_PARTIKEL) {
    if (i + folge.size() > toks.size()) continue;
    bool gleich = true;
    for (std::size_t k = 0; k < folge.size() && gleich; ++k) gleich = toks[i + k].klein == folge[k];
    if (gleich) return folge.size();
  }
  return 0;
}

std::vector<Stelle> englisch(const std::vector<Tok>& toks) {
  std::vector<Stelle> out;
  const std::size_t n = toks.size();
  const auto grenze = [&](std::size_t k) { return EN_GRENZE.count(toks[k].klein) != 0; };
  for (std::size_t i = 0; i < n;) {
    const std::size_t laenge = folge_laenge(toks, i);
    if (laenge == 0) {
      ++i;
      continue;
    }
    const std::size_t j = i + laenge;
    const bool links = i == 0 || grenze(i - 1);
    const bool rechts = j >= n || grenze(j);
    const bool komma = (i > 0 && toks[i - 1].text == U",") || (j < n && toks[j].text == U",");
    if (links && rechts && (komma || i == 0)) out.emplace_back(toks[i].von, toks[j - 1].bis);
    i = j;
  }
  return out;
}

std::vector<Stelle> _finde_fuellpartikel(const Text& text, std::u32string_view code) {
  if ((code != U"de" && code != U"en") || text.empty()) return {};
  const auto toks = _zerlege(text);
  return code == U"de" ? deutsch(toks) : englisch(toks);
}

}  // namespace

std::vector<Stelle> finde_fuellpartikel(const Text& text, std::u32string_view code) {
  std::vector<Stelle> out;
  const auto stellen = _finde_fuellpartikel(text, code);
  if (stellen.empty()) return out;
  // The quotation test of every span in one pass over the text.
  const std::vector<bool> zitiert = _anfuehrung_bis(text);
  for (const Stelle& s : stellen) {
    if (!zitiert[s.first]) out.push_back(s);
  }
  return out;
}

std::pair<Text, int> entferne_fuellpartikel(const Text& text, std::u32string_view code) {
  if (!RX_PARTIKELWORT.search(text)) return {text, 0};
  try {
    auto stellen = finde_fuellpartikel(text, code);
    if (stellen.empty()) return {text, 0};
    std::sort(stellen.begin(), stellen.end());
    const SchnittOptionen optionen{.sprache = std::u32string(code), .rechtskomma_mit = false};
    const Text aktuell = schneide_einzeln(text, stellen, optionen);
    if (text::is_blank(aktuell)) return {text, 0};
    return {aktuell, static_cast<int>(stellen.size())};
  } catch (const std::exception&) {
    return {text, 0};
  }
}

}  // namespace quorvel::saubere_saetze
