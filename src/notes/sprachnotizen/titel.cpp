#include "notes/sprachnotizen/titel.h"

#include "core/text/chars.h"
#include "core/text/utf.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quorvel::sprachnotizen::titel {
namespace {

using std::u32string;
using std::u32string_view;

constexpr u32string_view RAND_ZEICHEN =
    U".,;:!?\u2026\"'\u201E\u201C\u201D\u201A\u2018\u2019\u00AB\u00BB()[]{}*#`_~<>|\u2013\u2014-";

template <std::size_t N>
using Liste = std::array<u32string_view, N>;

constexpr Liste<37> HAENGEND{U"als", U"am",   U"an",   U"auf",   U"aus",   U"bei",  U"bis",  U"das",  U"dass", U"dem",
                             U"den", U"der",  U"des",  U"die",   U"ein",   U"eine", U"einem", U"einen", U"fuer", U"für",
                             U"im",  U"in",   U"mit",  U"nach",  U"ob",    U"oder", U"ueber", U"über", U"um",   U"und",
                             U"von", U"vor",  U"weil", U"wenn",  U"zu",    U"zum",  U"zur"};
constexpr Liste<33> FUELLER{U"also",  U"äh",      U"ähem",    U"ähm",   U"bitte", U"doch",     U"dringend",
                            U"eben",  U"ehm",     U"eigentlich", U"genau", U"halt", U"hey",      U"hm",
                            U"hmm",   U"irgendwie", U"ja",    U"mal",   U"mhm",   U"na",       U"naja",
                            U"nee",   U"notiere", U"notiz",   U"ok",    U"okay",  U"öhm",      U"quasi",
                            U"quorvel", U"sag",   U"sozusagen", U"uh",  U"wichtig"};
constexpr Liste<59> EINLEITUNG{
    U"aber",   U"an",     U"aufgabe", U"brauche", U"brauchen", U"dann",     U"daran",     U"das",    U"dass",
    U"dem",    U"den",    U"denke",   U"der",     U"die",      U"ein",      U"eine",      U"einem",  U"einen",
    U"erinnere", U"erinnern", U"erinnerung", U"es", U"folgendes", U"gedanke", U"gleich",  U"hab",    U"habe",
    U"heute",  U"ich",    U"idee",    U"ist",     U"kann",     U"könnte",   U"mal",       U"man",    U"mich",
    U"morgen", U"möchte", U"möchten", U"muss",    U"muß",      U"müssen",   U"nicht",     U"noch",   U"oder",
    U"so",     U"soll",   U"sollen",  U"sollte",  U"sollten",  U"thema",    U"todo",      U"unbedingt", U"und",
    U"vergessen", U"will", U"wir",    U"wollen",  U"wollte"};
constexpr Liste<3> PRIO_WOERTER{U"prio", U"priorität", U"prioritaet"};
constexpr Liste<4> VORSAETZE{U"titel:", U"titel :", U"title:", U"notiz:"};
constexpr Liste<4> ANSAGE{U"soll", U"sollte", U"lautet", U"waere"};
constexpr Liste<5> BRUECKE{U"einfach", U"bitte", U"dafuer", U"hier", U"jetzt"};
constexpr Liste<5> SCHLUSSVERBEN{U"heissen", U"lauten", U"sein", U"haben", U"werden"};

template <std::size_t N>
bool in(const Liste<N>& liste, u32string_view w) {
  return std::find(liste.begin(), liste.end(), w) != liste.end();
}

bool endet_mit(u32string_view w, u32string_view zeichen) {
  return !w.empty() && zeichen.find(w.back()) != u32string_view::npos;
}

std::vector<u32string_view> zeilen(u32string_view text) {
  std::vector<u32string_view> aus;
  while (!text.empty()) {
    const auto lf = text.find(U'\n');
    u32string_view zeile = text.substr(0, lf);
    if (zeile.ends_with(U'\r')) zeile.remove_suffix(1);
    aus.push_back(zeile);
    if (lf == u32string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return aus;
}

std::vector<u32string_view> worte(u32string_view text) { return text::split_space(text); }

u32string_view wort_putzen(u32string_view w) { return text::strip_chars(w, RAND_ZEICHEN); }

u32string_view zeilen_bereinigen(u32string_view titel) {
  for (u32string_view z : zeilen(titel)) {
    z = text::strip(z);
    if (!wort_putzen(z).empty()) return z;
  }
  return {};
}

u32string vorsatz_entfernen(u32string_view zeile) {
  while (!zeile.empty() && u32string_view(U"#*- `").find(zeile.front()) != u32string_view::npos) zeile.remove_prefix(1);
  const u32string klein = text::lower(zeile);
  for (u32string_view v : VORSAETZE) {
    if (u32string_view(klein).starts_with(v)) {
      // The lower form may be longer than the line (İ), so cut by the label's
      // length in the line itself; the labels are plain ASCII.
      return u32string(text::lstrip(zeile.substr(std::min(v.size(), zeile.size()))));
    }
  }
  return u32string(zeile);
}

std::vector<u32string> schneiden(const std::vector<u32string>& woerter, std::size_t hoechstens) {
  const bool geschnitten = woerter.size() > hoechstens;
  std::vector<u32string> aus(woerter.begin(), woerter.begin() + static_cast<std::ptrdiff_t>(std::min(hoechstens, woerter.size())));
  if (geschnitten) {
    while (aus.size() > 1 && in(HAENGEND, text::lower(aus.back()))) aus.pop_back();
  }
  return aus;
}

u32string norm(u32string_view t) {
  u32string aus;
  for (char32_t c : text::lower(t)) {
    if (!text::is_alnum(c)) continue;
    switch (c) {
      case U'ä':
        aus += U"ae";
        break;
      case U'ö':
        aus += U"oe";
        break;
      case U'ü':
        aus += U"ue";
        break;
      case U'ß':
        aus += U"ss";
        break;
      default:
        aus += c;
    }
  }
  return aus;
}

u32string_view rand_ohne_alnum(u32string_view t) {
  while (!t.empty() && !text::is_alnum(t.front())) t.remove_prefix(1);
  while (!t.empty() && !text::is_alnum(t.back())) t.remove_suffix(1);
  return t;
}

u32string verbinden(const std::vector<u32string>& woerter) {
  u32string aus;
  for (const auto& w : woerter) {
    if (!aus.empty()) aus += U' ';
    aus += w;
  }
  return aus;
}

std::string kuerzen32(u32string_view titel) {
  const u32string zeile = vorsatz_entfernen(zeilen_bereinigen(titel));
  std::vector<u32string> woerter;
  for (u32string_view w : worte(zeile)) {
    const u32string_view geputzt = wort_putzen(w);
    if (!geputzt.empty()) woerter.emplace_back(geputzt);
  }
  woerter = schneiden(woerter, HOECHSTWOERTER);
  if (woerter.empty()) return std::string(ERSATZTITEL);
  return text::to_utf8(verbinden(woerter));
}

}  // namespace

std::string kuerzen(std::string_view titel) { return kuerzen32(text::from_utf8(titel)); }

std::string notfall(std::string_view wortlaut) {
  const u32string t = text::from_utf8(wortlaut);
  const auto teile = worte(t);
  std::vector<u32string> inhalt;
  int ueberspringen = 0;
  for (std::size_t k = 0; k < teile.size(); ++k) {
    if (ueberspringen > 0) {
      --ueberspringen;
      continue;
    }
    const u32string_view w = wort_putzen(teile[k]);
    if (w.empty()) continue;
    const u32string klein = text::lower(w);
    if (in(PRIO_WOERTER, klein)) {
      ueberspringen = k + 1 < teile.size() ? 1 : 0;
      continue;
    }
    if (in(FUELLER, klein)) continue;
    if (inhalt.empty() && in(EINLEITUNG, klein)) continue;
    inhalt.emplace_back(w);
    if (inhalt.size() > static_cast<std::size_t>(HOECHSTWOERTER)) break;
    if (inhalt.size() >= 2 && endet_mit(teile[k], U".!?")) break;
  }
  u32string ergebnis = verbinden(schneiden(inhalt, HOECHSTWOERTER));
  if (!ergebnis.empty()) ergebnis = text::upper(ergebnis.substr(0, 1)) + ergebnis.substr(1);
  return kuerzen32(ergebnis);
}

std::optional<std::string> ausdruecklich(std::string_view wortlaut) {
  const u32string t = text::from_utf8(wortlaut);
  const auto teile = worte(t);
  for (std::size_t i = 0; i < teile.size(); ++i) {
    if (norm(teile[i]) != U"titel") continue;
    bool angesagt = teile[i].ends_with(U':');
    const u32string davor = i > 0 ? norm(teile[i - 1]) : u32string();
    if (davor == U"dem" || davor == U"den") angesagt = true;
    std::size_t j = i + 1;
    while (j < teile.size()) {
      const u32string n = norm(teile[j]);
      if (in(ANSAGE, n)) {
        angesagt = true;
      } else if (!in(BRUECKE, n)) {
        break;
      }
      ++j;
    }
    if (!angesagt) continue;
    std::vector<u32string> gesammelt;
    for (; j < teile.size() && gesammelt.size() < static_cast<std::size_t>(HOECHSTWOERTER) + 1; ++j) {
      if (in(SCHLUSSVERBEN, norm(teile[j]))) break;
      gesammelt.emplace_back(teile[j]);
      if (endet_mit(teile[j], U".!?,")) break;
    }
    const u32string zusammen = verbinden(gesammelt);
    const u32string_view kern = rand_ohne_alnum(zusammen);
    if (!kern.empty()) return kuerzen32(kern);
  }
  return std::nullopt;
}

std::string woerter_verbinden(std::string_view titel) {
  std::u32string aus;
  bool luecke = false;
  for (char32_t c : text::from_utf8(titel)) {
    if (text::is_space(c)) {
      luecke = !aus.empty();
      continue;
    }
    if (luecke) aus.push_back(U' ');
    luecke = false;
    aus.push_back(c);
  }
  return text::to_utf8(aus);
}

}  // namespace quorvel::sprachnotizen::titel
