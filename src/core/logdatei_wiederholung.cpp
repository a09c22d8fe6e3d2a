#include "core/local_time.h"
#include "core/logdatei.h"
#include "core/logdatei_intern.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel::logdatei {
namespace {

struct Eintrag {
  std::int64_t zahl = 0;
  std::int64_t gemeldet = 0;
  std::string seit;
  double t_zuletzt;
  double t_bericht;

  explicit Eintrag(double jetzt)
      : seit(local_time::format(intern::wall_now(), "%Y-%m-%d %H:%M:%S")), t_zuletzt(jetzt), t_bericht(jetzt) {}
  bool offen() const { return zahl > gemeldet; }
};

// Least recently seen first; at most PLAETZE entries, so a plain scan is cheap.
using Tabelle = std::vector<std::pair<std::string, Eintrag>>;

// Path text to table, in the order the paths were first used; under sperre().
std::vector<std::pair<std::string, Tabelle>>& tabellen() {
  static auto* t = new std::vector<std::pair<std::string, Tabelle>>;  // outlives the exit handler
  return *t;
}

Tabelle& tabelle(const std::string& pfad) {
  auto& alle = tabellen();
  for (auto& [p, t] : alle) {
    if (p == pfad) return t;
  }
  return alle.emplace_back(pfad, Tabelle{}).second;
}

Tabelle::iterator finden(Tabelle& t, std::string_view zeile) {
  return std::find_if(t.begin(), t.end(), [&](const auto& e) { return e.first == zeile; });
}

// Length in characters of the run before the first of `ende` or a line feed.
std::size_t lauf_bis(std::string_view s, std::size_t ab, char ende, std::size_t& pos) {
  pos = s.find_first_of(std::string{ende, '\n'}, ab);
  if (pos == std::string_view::npos) return 0;
  return text::utf8_length(s.substr(ab, pos - ab));
}

// The head "[code] origin: " at the very start of `zeile`, or 0 when none.
std::size_t kopf_laenge(std::string_view zeile) {
  if (zeile.empty() || zeile[0] != '[') return 0;
  std::size_t pos = 0;
  std::size_t n = lauf_bis(zeile, 1, ']', pos);
  if (n < 1 || n > 24 || zeile[pos] != ']' || zeile.substr(pos + 1, 1) != " ") return 0;
  std::size_t ab = pos + 2;
  n = lauf_bis(zeile, ab, ':', pos);
  if (n < 1 || n > 60 || zeile[pos] != ':' || zeile.substr(pos + 1, 1) != " ") return 0;
  return pos + 2;
}

std::string zaehlzeile(std::string_view zeile, const Eintrag& e) {
  std::size_t kopf = kopf_laenge(zeile);
  std::string_view rest = zeile.substr(kopf);
  rest = rest.substr(0, rest.find('\n'));
  return std::string(kopf ? zeile.substr(0, kopf) : "[----] protokoll: ") + "wiederholt " +
         std::to_string(e.zahl) + "x seit " + e.seit + " (Stand " +
         local_time::format(intern::wall_now(), "%H:%M:%S") + "): " + std::string(text::utf8_prefix(rest, KURZ));
}

bool ist_schwelle(std::int64_t zahl) {
  if (zahl < 10) return false;
  while (zahl % 10 == 0) zahl /= 10;
  return zahl == 1;
}

void berichten(std::vector<std::string>& stuecke, std::pair<std::string, Eintrag>& e, double jetzt) {
  stuecke.push_back(zaehlzeile(e.first, e.second));
  e.second.gemeldet = e.second.zahl;
  e.second.t_bericht = jetzt;
}

// A message written in full: its expired entry and the entries pushed out
// give their pending counts first.
void neu_eintragen(Tabelle& t, std::string_view zeile, double jetzt, std::vector<std::string>& stuecke) {
  if (auto alt = finden(t, zeile); alt != t.end()) {
    if (alt->second.offen()) stuecke.push_back(zaehlzeile(alt->first, alt->second));
    t.erase(alt);
  }
  while (t.size() >= std::max<std::size_t>(1, PLAETZE)) {
    if (t.front().second.offen()) stuecke.push_back(zaehlzeile(t.front().first, t.front().second));
    t.erase(t.begin());
  }
  t.emplace_back(std::string(zeile), Eintrag(jetzt));
}

void wiederholt(Tabelle& t, Tabelle::iterator e, double jetzt, std::vector<std::string>& stuecke) {
  e->second.zahl += 1;
  e->second.t_zuletzt = jetzt;
  std::rotate(e, e + 1, t.end());
  auto& zuletzt = t.back();
  if (ist_schwelle(zuletzt.second.zahl) || jetzt - zuletzt.second.t_bericht >= TAKT_S) {
    berichten(stuecke, zuletzt, jetzt);
  }
}

const bool am_ende_registriert = [] {
  tabellen();
  std::atexit([] { abschliessen(); });
  return true;
}();

}  // namespace

bool warnung(const std::filesystem::path& pfad, std::string_view zeile, std::string_view anhang,
             bool zusammenfassen) {
  std::string block(zeile);
  if (!anhang.empty()) block += "\n" + std::string(anhang);
  if (!zusammenfassen) {
    anhaengen(pfad, block);
    return true;
  }
  std::lock_guard lock(intern::sperre());
  double jetzt = intern::monotonic_now();
  Tabelle& t = tabelle(pfad.string());
  std::vector<std::string> stuecke;
  auto e = finden(t, zeile);
  bool voll = e == t.end() || jetzt - e->second.t_zuletzt > FENSTER_S;
  if (voll) {
    neu_eintragen(t, zeile, jetzt, stuecke);
    stuecke.push_back(block);
  } else {
    wiederholt(t, e, jetzt, stuecke);
  }
  for (auto& anderer : t) {
    if (anderer.first != zeile && anderer.second.offen() && jetzt - anderer.second.t_bericht >= TAKT_S) {
      berichten(stuecke, anderer, jetzt);
    }
  }
  for (const auto& stueck : stuecke) anhaengen(pfad, stueck);
  return voll;
}

bool ist_wiederholung(const std::filesystem::path& pfad, std::string_view zeile) noexcept {
  try {
    std::lock_guard lock(intern::sperre());
    std::string schluessel = pfad.string();
    for (auto& [p, t] : tabellen()) {
      if (p != schluessel) continue;
      auto e = finden(t, zeile);
      return e != t.end() && intern::monotonic_now() - e->second.t_zuletzt <= FENSTER_S;
    }
  } catch (...) {
  }
  return false;
}

void abschliessen() noexcept {
  try {
    std::lock_guard lock(intern::sperre());
    (void)am_ende_registriert;
    for (auto& [pfad, t] : tabellen()) {
      for (auto& e : t) {
        if (!e.second.offen()) continue;
        anhaengen(pfad, zaehlzeile(e.first, e.second));
        e.second.gemeldet = e.second.zahl;
      }
    }
  } catch (...) {
  }
}

void vergessen() noexcept {
  try {
    std::lock_guard lock(intern::sperre());
    tabellen().clear();
    intern::seit_pruefung() = 0;
  } catch (...) {
  }
}

}  // namespace quorvel::logdatei
