#include "notes/sprachnotizen/prioritaet.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

#include <algorithm>
#include <initializer_list>

namespace quorvel::sprachnotizen::prioritaet {
namespace {

using std::u32string;
using std::u32string_view;
using W = std::vector<u32string>;
using Liste = std::initializer_list<u32string_view>;

bool in(Liste liste, u32string_view w) { return std::find(liste.begin(), liste.end(), w) != liste.end(); }

const Liste MARKEN{U"prio", U"priorität", U"prioritaet", U"prioritat"};
const Liste FUELL_NACH_MARKE{U"ist", U"level", U"stufe", U"nummer", U"bitte", U"auf", U"hat"};
const Liste STUFE[3] = {
    {U"1", U"eins", U"erste", U"ersten", U"hoch", U"hohe", U"höchste", U"hoechste"},
    {U"2", U"zwei", U"zweite", U"zweiten", U"mittel", U"mittlere", U"normal", U"normale"},
    {U"3", U"drei", U"dritte", U"dritten", U"niedrig", U"niedrige", U"tief", U"tiefe", U"gering", U"geringe"},
};
const Liste ADJEKTIV[3] = {
    {U"hohe", U"hoher", U"hohen", U"höchste", U"höchster", U"höchsten", U"hoechste", U"oberste", U"erste"},
    {U"mittlere", U"mittlerer", U"normale", U"normaler"},
    {U"niedrige", U"niedriger", U"niedrigen", U"niedrigste", U"geringe", U"geringer", U"geringen", U"tiefe"},
};
const Liste ZAHL[3] = {
    {U"1", U"eins", U"erste", U"ersten"},
    {U"2", U"zwei", U"zweite", U"zweiten"},
    {U"3", U"drei", U"dritte", U"dritten"},
};
const Liste UNWICHTIG{U"unwichtig", U"unwichtige", U"unwichtiges", U"nebensächlich", U"nebensaechlich"};
const Liste DRINGEND{U"dringend", U"dringende", U"dringendes", U"dringender", U"wichtig", U"asap", U"eilig", U"eilt"};
const Liste VERNEINUNG{U"nicht", U"kein", U"keine", U"kaum", U"weniger", U"nie"};
const Liste HAT_FUELLER{U"aber", U"noch", U"ja", U"doch", U"eh", U"auch", U"genug", U"viel", U"alle"};

std::optional<int> gruppe(const Liste (&gruppen)[3], u32string_view w) {
  for (int g = 0; g < 3; ++g) {
    if (in(gruppen[g], w)) return g + 1;
  }
  return std::nullopt;
}

std::optional<Prioritaet> stufe(std::optional<int> g) {
  return g ? typen::aus_zahl(*g) : std::nullopt;
}

// The first word after the marker that is no filler, within three words.
const u32string* nach_marke(const W& w, std::size_t i) {
  for (std::size_t j = i + 1; j <= i + 3 && j < w.size(); ++j) {
    if (!in(FUELL_NACH_MARKE, w[j])) return &w[j];
  }
  return nullptr;
}

std::optional<Prioritaet> mit_marke(const W& w) {
  std::optional<Prioritaet> gefunden;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!in(MARKEN, w[i])) continue;
    std::optional<Prioritaet> p;
    if (const u32string* wort = nach_marke(w, i)) p = stufe(gruppe(STUFE, *wort));
    if (!p && i > 0) p = stufe(gruppe(ADJEKTIV, w[i - 1]));
    if (p) gefunden = p;
  }
  return gefunden;
}

bool verneint(const W& w, std::size_t i) {
  for (std::size_t j = i >= 4 ? i - 4 : 0; j < i; ++j) {
    if (in(VERNEINUNG, w[j])) return true;
  }
  return false;
}

std::optional<Prioritaet> schlagwort(const W& w, std::size_t i) {
  const u32string& wort = w[i];
  const u32string* naechstes = i + 1 < w.size() ? &w[i + 1] : nullptr;
  if (in(UNWICHTIG, wort)) return Prioritaet::DREI;
  if (wort == U"hat") {
    std::size_t j = i + 1;
    while (j < i + 3 && j < w.size() && in(HAT_FUELLER, w[j])) ++j;
    if (j < w.size() && w[j] == U"zeit") return Prioritaet::DREI;
    return std::nullopt;
  }
  if (wort == U"keine" && naechstes && *naechstes == U"eile") return Prioritaet::DREI;
  if (wort == U"eilt" && (verneint(w, i) || (naechstes && *naechstes == U"nicht"))) return Prioritaet::DREI;
  if (in(DRINGEND, wort)) return verneint(w, i) ? Prioritaet::DREI : Prioritaet::EINS;
  return std::nullopt;
}

std::optional<Prioritaet> am_rand(const W& w) {
  const std::size_t n = w.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool rand = n <= 2 * RAND || i < static_cast<std::size_t>(RAND) || i >= n - RAND;
    if (!rand) continue;
    if (auto p = schlagwort(w, i)) return p;
  }
  return std::nullopt;
}

}  // namespace

W woerter(std::string_view text) {
  W aus;
  u32string offen;
  for (char32_t c : text::lower(text::from_utf8(text))) {
    if (text::is_alnum(c)) {
      offen += c;
    } else if (!offen.empty()) {
      aus.push_back(std::move(offen));
      offen.clear();
    }
  }
  if (!offen.empty()) aus.push_back(std::move(offen));
  return aus;
}

std::optional<Prioritaet> ausdruecklich(std::string_view wortlaut) {
  const W w = woerter(wortlaut);
  if (auto p = mit_marke(w)) return p;
  return am_rand(w);
}

std::optional<int> gesagte_zahl(std::string_view wortlaut) {
  const W w = woerter(wortlaut);
  std::optional<int> zahl;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (!in(MARKEN, w[i])) continue;
    if (const u32string* wort = nach_marke(w, i)) {
      if (auto z = gruppe(ZAHL, *wort)) zahl = z;
    }
  }
  return zahl;
}

std::optional<Prioritaet> ausdruecklich_mit(std::string_view wortlaut, bool drei_hoechste) {
  if (drei_hoechste) {
    if (auto n = gesagte_zahl(wortlaut)) return typen::aus_anzeige(*n, true);
  }
  return ausdruecklich(wortlaut);
}

}  // namespace quorvel::sprachnotizen::prioritaet
