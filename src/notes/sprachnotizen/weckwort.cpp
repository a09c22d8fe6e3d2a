#include "notes/sprachnotizen/weckwort.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace quorvel::sprachnotizen::weckwort {
namespace {

using std::u32string;
using std::u32string_view;
using Treffer = std::pair<std::size_t, std::size_t>;

constexpr u32string_view NAME = U"kuorvel";
constexpr u32string_view EXAKT = U"quorvel";
constexpr std::size_t WECK_SUCHTIEFE = 6;

struct Ersetzung {
  char32_t zeichen;
  u32string_view ersatz;
};
constexpr std::array<Ersetzung, 24> ERSETZEN{{
    {U'ä', U"ae"}, {U'ö', U"oe"}, {U'ü', U"ue"}, {U'ß', U"ss"}, {U'à', U"a"}, {U'á', U"a"},
    {U'â', U"a"},  {U'ã', U"a"},  {U'å', U"a"},  {U'è', U"e"},  {U'é', U"e"}, {U'ê', U"e"},
    {U'ë', U"e"},  {U'ì', U"i"},  {U'í', U"i"},  {U'î', U"i"},  {U'ï', U"i"}, {U'ò', U"o"},
    {U'ó', U"o"},  {U'ô', U"o"},  {U'õ', U"o"},  {U'ù', U"u"},  {U'ú', U"u"}, {U'û', U"u"},
}};

constexpr std::array<u32string_view, 13> HEY{U"hallo", U"heh", U"he",  U"hey",  U"hay", U"hej", U"ey",
                                             U"hei",   U"herr", U"ei", U"her", U"hi",  U"hai"};
constexpr std::array<u32string_view, 5> HEY_ANFAENGE{U"hey", U"herr", U"her", U"hei", U"hel"};

constexpr std::array<u32string_view, 7> STOPP_VARIANTEN{U"stopp", U"stop", U"stopf", U"stob",
                                                        U"stoppp", U"schtopp", U"stoo"};
constexpr std::array<u32string_view, 8> STOPP_ENDEN{U"stopp", U"stop", U"stoff", U"stof",
                                                    U"storch", U"stopf", U"stok", U"stor"};
constexpr std::array<u32string_view, 6> STOPP_LOCKER{U"stopp", U"stop", U"stopf", U"stok", U"stor", U"stob"};
constexpr std::array<u32string_view, 26> NACHHALL_WOERTER{
    U"danke",     U"dank",      U"vielen", U"tschuess",  U"ciao",      U"bye",     U"thank",
    U"thanks",    U"you",       U"untertitel", U"untertitelung", U"zdf", U"amara", U"org",
    U"community", U"fuers",     U"zuschauen", U"zuhoeren", U"im",      U"auftrag", U"des",
    U"copyright", U"wdr",       U"swr",    U"ndr",       U"musik"};

template <typename Liste>
bool enthalten(const Liste& liste, u32string_view wort) {
  return std::find(liste.begin(), liste.end(), wort) != liste.end();
}

template <typename Liste>
bool beginnt_mit_einem(const Liste& liste, u32string_view wort) {
  return std::any_of(liste.begin(), liste.end(), [&](const auto& anfang) { return wort.starts_with(anfang); });
}

void normal_zeichen(char32_t c, u32string& aus) {
  for (char32_t k : text::lower(u32string_view(&c, 1))) {
    const auto* e = std::find_if(ERSETZEN.begin(), ERSETZEN.end(), [k](const Ersetzung& x) { return x.zeichen == k; });
    if (e != ERSETZEN.end()) {
      aus += e->ersatz;
    } else if (text::is_alnum(k)) {
      aus += k;
    }
  }
}

std::optional<std::size_t> name_ab(const std::vector<Wort>& w, std::size_t i, bool locker, const Ausnahmen& a) {
  if (ist_name(w[i].norm, locker, a)) return 1;
  if (i + 1 >= w.size()) return std::nullopt;
  if (w[i].norm.size() <= (locker ? 5u : 4u) && w[i + 1].norm.size() >= 4 &&
      ist_name(w[i].norm + w[i + 1].norm, locker, a)) {
    return 2;
  }
  return std::nullopt;
}

bool ist_nachhall(u32string_view norm) {
  if (std::all_of(norm.begin(), norm.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) return true;
  return enthalten(NACHHALL_WOERTER, norm);
}

std::size_t nachhall_ende(const std::vector<Wort>& w) {
  std::size_t ende = w.size();
  int weg = 0;
  while (ende > 0 && weg < 7 && ist_nachhall(w[ende - 1].norm)) {
    --ende;
    ++weg;
  }
  return ende;
}

bool ist_name_vor_stopp(u32string_view norm, const Ausnahmen& a) {
  return ist_name(norm, true, a) || enthalten(a.name_vor_stopp, norm);
}

std::optional<std::size_t> stopp_locker(const std::vector<Wort>& w, const Ausnahmen& a) {
  if (w.size() < 2) return std::nullopt;
  const u32string& ende = w.back().norm;
  if (ende.size() < 4 || !std::any_of(STOPP_LOCKER.begin(), STOPP_LOCKER.end(),
                                      [&](u32string_view e) { return ende.ends_with(e); })) {
    return std::nullopt;
  }
  for (std::size_t zurueck = 2; zurueck <= 3 && zurueck <= w.size(); ++zurueck) {
    const std::size_t vor = w.size() - zurueck;
    const u32string& norm = w[vor].norm;
    if (norm.size() < 4 || !beginnt_mit_einem(a.name_anfaenge, norm) || beginnt_mit_einem(a.name_nie, norm)) continue;
    std::size_t dahinter = 0;
    for (std::size_t j = vor + 1; j < w.size(); ++j) dahinter += w[j].norm.size();
    if (dahinter <= 14) return vor;
  }
  return std::nullopt;
}

std::optional<std::size_t> stopp_name_finden(const std::vector<Wort>& alle, const Ausnahmen& a) {
  const std::vector<Wort> w(alle.begin(), alle.begin() + static_cast<std::ptrdiff_t>(nachhall_ende(alle)));
  if (w.empty()) return std::nullopt;
  const std::size_t letzter = w.size() - 1;
  for (std::size_t n = 1; n <= 3 && n <= w.size(); ++n) {
    u32string zusammen;
    bool kurz = true;
    for (std::size_t j = w.size() - n; j < w.size(); ++j) {
      zusammen += w[j].norm;
      if (w[j].norm.size() > 8) kurz = false;
    }
    if (n == 1) kurz = true;
    for (u32string_view ende : STOPP_ENDEN) {
      if (zusammen.size() >= ende.size() + 5 && u32string_view(zusammen).ends_with(ende)) {
        if (kurz && ist_name(u32string_view(zusammen).substr(0, zusammen.size() - ende.size()), true, a)) {
          return w.size() - n;
        }
        break;
      }
    }
  }
  if (w.size() >= 2 && ist_stopp(w[letzter - 1].norm) && ist_name(w[letzter].norm, true, a)) return letzter - 1;
  if (!ist_stopp(w[letzter].norm)) return stopp_locker(w, a);
  if (letzter == 0) return std::nullopt;
  if (ist_name_vor_stopp(w[letzter - 1].norm, a)) return letzter - 1;
  if (letzter < 2) return std::nullopt;
  const u32string& erstes = w[letzter - 2].norm;
  const u32string& zweites = w[letzter - 1].norm;
  if (erstes.size() <= 4 && zweites.size() >= 4 && ist_name(erstes + zweites, true, a)) return letzter - 2;
  return stopp_locker(w, a);
}

std::optional<std::size_t> einzelnes_stopp(const std::vector<Wort>& w) {
  const std::size_t ende = nachhall_ende(w);
  if (ende == 0) return std::nullopt;
  if (ist_stopp(w[ende - 1].norm)) return ende - 1;
  return std::nullopt;
}

}  // namespace

const Ausnahmen& ausnahmen() {
  // Drawn up through ist_name itself: each entry is a word the matching
  // would otherwise take for the name (or miss before "stopp").
  static const Ausnahmen a{
      // The Italian "cuore" (heart, in song titles and shop names) loosely
      // matches the name.
      {U"cuore", U"kuore"},
      // A crank ("Kurbel", the older "Curbel") folds to one edit from the name:
      // it must never be rewritten as "Quorvel".
      {U"kurbel", U"curbel"},
      {U"quor", U"kuor", U"cuor", U"kwor"},
      {U"quorum", U"quorn", U"cuore", U"cuori", U"kworum"},
      // "Kurve"/"Kurwe" and "Korb"/"Korp", and pieces of them, are what the
      // recogniser writes for a clipped name right before "stopp".
      {U"kurve", U"kurwe", U"korb", U"korp", U"kur", U"kurv", U"kor", U"kurw"},
  };
  return a;
}

std::vector<Wort> zerlegen(u32string_view text) {
  std::vector<Wort> woerter;
  std::optional<Wort> offen;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text::is_alnum(text[i])) {
      if (!offen) offen = Wort{i, i, {}};
      normal_zeichen(text[i], offen->norm);
    } else if (offen) {
      offen->bis = i;
      woerter.push_back(std::move(*offen));
      offen.reset();
    }
  }
  if (offen) {
    offen->bis = text.size();
    woerter.push_back(std::move(*offen));
  }
  return woerter;
}

u32string falten(u32string_view s) {
  u32string aus;
  char32_t vorher = 0;  // no letter is 0
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    switch (c) {
      case U'c':
      case U'q':
        c = U'k';
        break;
      case U'd':
        c = U't';
        break;
      case U'b':
      case U'w':
      case U'f':
      case U'p':
        c = U'v';
        break;
      case U'y':
        c = U'i';
        break;
      case U'h':
        if (i > 0) continue;
        break;
      default:
        break;
    }
    if (c != vorher) aus += c;
    vorher = c;
  }
  return aus;
}

std::size_t editierdistanz(u32string_view a, u32string_view b) {
  std::vector<std::size_t> zeile(b.size() + 1);
  std::iota(zeile.begin(), zeile.end(), std::size_t{0});
  for (std::size_t k = 1; k <= a.size(); ++k) {
    std::size_t links_alt = zeile[0];
    zeile[0] = k;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t eigen_alt = zeile[j];
      zeile[j] = std::min({links_alt + (a[k - 1] != b[j - 1] ? 1 : 0), zeile[j - 1] + 1, eigen_alt + 1});
      links_alt = eigen_alt;
    }
  }
  return zeile.back();
}

std::size_t editierdistanz(std::string_view a, std::string_view b) {
  return editierdistanz(text::from_utf8(a), text::from_utf8(b));
}

bool ist_name(u32string_view norm, bool locker, const Ausnahmen& a) {
  if (norm.size() < 5 || beginnt_mit_einem(a.echte_woerter, norm)) return false;
  if (!locker && beginnt_mit_einem(a.geraete_woerter, norm)) return false;
  const u32string gefaltet = falten(norm);
  if (editierdistanz(gefaltet, NAME) <= 1) return true;
  if (!locker) return false;
  u32string_view kern = gefaltet;
  if (!kern.empty() && (kern.front() == U'e' || kern.front() == U'i')) kern.remove_prefix(1);
  return kern.size() >= 5 && kern.starts_with(NAME.substr(0, 4)) && editierdistanz(kern, NAME) <= 2;
}

bool ist_hey(u32string_view norm) { return enthalten(HEY, norm); }

bool ist_stopp(u32string_view norm) {
  if (enthalten(STOPP_VARIANTEN, norm)) return true;
  return norm.size() >= 4 && editierdistanz(norm, U"stopp") <= 1;
}

std::optional<Treffer> weckwort_finden(const std::vector<Wort>& w, bool ohne_hey, const Ausnahmen& a) {
  for (std::size_t i = 0; i < w.size(); ++i) {
    const u32string& norm = w[i].norm;
    if (ist_hey(norm) && i + 1 < w.size()) {
      if (auto n = name_ab(w, i + 1, true, a)) return Treffer{i, i + 1 + *n};
    }
    for (u32string_view anfang : HEY_ANFAENGE) {
      if (norm.starts_with(anfang) && norm.size() - anfang.size() >= 5) {
        if (ist_name(u32string_view(norm).substr(anfang.size()), true, a)) return Treffer{i, i + 1};
        break;
      }
    }
    if (i + 1 < w.size() && w[i + 1].norm.size() >= 4) {
      for (u32string_view anfang : HEY_ANFAENGE) {
        if (!norm.starts_with(anfang)) continue;
        const std::size_t rest = norm.size() - anfang.size();
        if (rest >= 2 && rest <= 4 && ist_name(norm.substr(anfang.size()) + w[i + 1].norm, true, a)) {
          return Treffer{i, i + 2};
        }
      }
    }
    if (ohne_hey) {
      if (auto n = name_ab(w, i, false, a)) {
        if (!(i + *n < w.size() && ist_stopp(w[i + *n].norm))) return Treffer{i, i + *n};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> stopp_finden(const std::vector<Wort>& w, const Ausnahmen& a) {
  const auto i = stopp_name_finden(w, a);
  if (i && *i > 0 && ist_hey(w[*i - 1].norm)) return *i - 1;
  return i;
}

bool enthaelt_weckwort(std::string_view text) {
  return weckwort_finden(zerlegen(text::from_utf8(text)), false).has_value();
}

std::string name_korrigieren(std::string_view eingabe) {
  const u32string t = text::from_utf8(eingabe);
  u32string aus;
  std::size_t kopiert = 0;
  for (const Wort& w : zerlegen(t)) {
    if (w.norm != EXAKT && ist_name(w.norm, false)) {
      aus.append(t, kopiert, w.von - kopiert);
      aus += U"Quorvel";
      kopiert = w.bis;
    }
  }
  aus.append(t, kopiert);
  return text::to_utf8(aus);
}

bool endet_mit_stopp(std::string_view text) { return stopp_finden(zerlegen(text::from_utf8(text))).has_value(); }

bool endet_mit_stopp_nach_pause(std::string_view text) {
  if (endet_mit_stopp(text)) return true;
  return einzelnes_stopp(zerlegen(text::from_utf8(text))).has_value();
}

std::string bereinigen(std::string_view eingabe) {
  const u32string t = text::from_utf8(eingabe);
  const std::vector<Wort> w = zerlegen(t);
  std::size_t anfang = 0;
  std::size_t ende = t.size();
  if (const auto treffer = weckwort_finden(w, true); treffer && treffer->first < WECK_SUCHTIEFE) {
    anfang = w[treffer->second - 1].bis;
  }
  const auto stopp = stopp_finden(w);
  if (stopp && w[*stopp].von >= anfang) {
    ende = w[*stopp].von;
  } else if (const auto einzeln = einzelnes_stopp(w); einzeln && w[*einzeln].von >= anfang) {
    ende = w[*einzeln].von;
  }
  u32string_view teil = u32string_view(t).substr(anfang, ende - anfang);
  if (anfang > 0) {
    while (!teil.empty() && !text::is_alnum(teil.front())) teil.remove_prefix(1);
  } else {
    teil = text::lstrip(teil);
  }
  return text::to_utf8(text::rstrip(teil));
}

}  // namespace quorvel::sprachnotizen::weckwort
