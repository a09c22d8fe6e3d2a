#include "notes/sprachnotizen/bearbeiten.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/befehle.h"
#include "notes/sprachnotizen/titel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quorvel::sprachnotizen::bearbeiten {
namespace {

using Liste = std::initializer_list<std::string_view>;
using W = std::vector<Wort>;

bool in(Liste l, std::string_view w) { return std::find(l.begin(), l.end(), w) != l.end(); }

const Liste FUELLER{"die",  "der",  "das",  "den",   "dem",   "notiz",  "notizen", "eintrag", "aufgabe", "zu",
                    "zur",  "zum",  "bei",  "beim",  "in",    "im",     "an",      "am",      "von",     "vom",
                    "mal",  "bitte", "noch", "mir",  "meine", "meiner", "meinen",  "mit",     "titel"};
const Liste VORWORT{"bitte", "okay", "ok", "also", "und", "aehm", "aeh", "ich", "moechte", "will"};
const Liste PRAEPOSITION{"zu", "zur", "zum", "an", "bei", "beim", "in", "im"};
const Liste LETZTE{"letzte", "letzten", "neueste", "neuesten", "vorige", "vorigen", "vorherige"};
const Liste ERGAENZEN_V{"ergaenze", "ergaenz", "ergaenzen", "bearbeite", "bearbeit", "bearbeiten", "fuege",
                        "fueg",     "fuegen",  "haenge",    "haeng",     "erweitere", "erweiter"};
const Liste UMBENENNEN_V{"benenne", "benenn", "umbenennen", "umbenenne", "nenne", "nenn"};
const Liste TITEL_TRENNER{"in", "zu", "auf", "soll", "sollte", "ist", "nach"};
const Liste TITEL_SCHLUSS{"heissen", "heisst", "lauten", "sein", "um", "aendern", "umbenennen", "werden"};
const Liste INHALT_VORWORT{"dass", "und", "zwar", "noch", "folgendes", "hinzu", "dazu", "um", "mit"};
const Liste BINDEWORT{"und", "dass", "mit", "noch", "folgendes"};
const Liste NOTIZ_NOMEN{"notiz", "eintrag"};
const Liste SCHLUSS_PARTIKEL{"hinzu", "dazu", "an", "ein"};
const Liste AENDERN_V{"aendere", "aender", "setze", "setz"};
const Liste HINZU_V{"fuege", "fueg", "fuegen", "haenge", "haeng"};
const Liste TITEL_ANFANG_WEG{"titel", "jetzt", "neu", "den", "der", "die", "soll"};

enum class Verb { ERGAENZEN, HINZUFUEGEN, ZUR_NOTIZ, BEARBEITEN };

bool fueller(const Wort& w) { return in(FUELLER, w.norm); }

// A span of the dictation, by code points.
struct Text {
  std::u32string t;
  std::u32string scheibe(const W& w, std::size_t von, std::size_t bis_ausschl) const {
    return t.substr(w[von].von, w[bis_ausschl - 1].bis - w[von].von);
  }
};

std::u32string rand_hinten(std::u32string t) {
  while (!t.empty() && !text::is_alnum(t.back())) t.pop_back();
  return t;
}
std::u32string rand_beide(std::u32string t) {
  std::size_t i = 0;
  while (i < t.size() && !text::is_alnum(t[i])) ++i;
  return rand_hinten(t.substr(i));
}
std::u32string gross(const std::u32string& t) {
  if (t.empty()) return t;
  return text::upper(t.substr(0, 1)) + t.substr(1);
}
std::string gesagt(const W& w, std::size_t von, std::size_t bis, const Text& t) {
  if (von >= bis) return {};
  return text::to_utf8(rand_hinten(t.scheibe(w, von, bis)));
}

std::vector<const Notiz*> offen(const std::vector<Notiz>& notizen) {
  std::vector<const Notiz*> aus;
  for (const auto& n : notizen) {
    if (n.lesbar && n.status != typen::Status::ERLEDIGT) aus.push_back(&n);
  }
  return aus;
}

const Notiz* letzte(const std::vector<Notiz>& notizen) {
  const Notiz* beste = nullptr;
  for (const Notiz* n : offen(notizen)) {
    if (!beste || n->erstellt >= beste->erstellt) beste = n;
  }
  return beste;
}

bool zusammen(const std::vector<std::string>& ziel, const Notiz& n) {
  std::string z;
  for (const auto& x : ziel) z += x;
  if (text::from_utf8(z).size() < 5) return false;
  std::string titel;
  for (const auto& roh : befehle::woerter(n.titel)) titel += roh;
  // woerter() drops empty pieces, which is what joining their norms gives too.
  return titel.find(z) != std::string::npos;
}

const Notiz* eindeutig(const std::vector<std::string>& ziel, const std::vector<Notiz>& notizen) {
  if (ziel.empty()) return nullptr;
  const Notiz* beste = nullptr;
  double beste_t = 0.0;
  bool gleich = false;
  for (const Notiz* n : offen(notizen)) {
    const double t = std::max(befehle::treffer(ziel, *n), zusammen(ziel, *n) ? 1.0 : 0.0);
    if (t < 0.75) continue;
    if (beste && std::abs(t - beste_t) < 0.01) {
      gleich = true;
    } else if (!beste || t >= beste_t) {
      beste = n;
      beste_t = t;
      gleich = false;
    }
  }
  return gleich ? nullptr : beste;
}

const Notiz* ziel_suchen(const W& w, std::size_t von, std::size_t bis, const std::vector<Notiz>& notizen) {
  std::vector<std::string> ziel;
  for (std::size_t i = von; i < bis; ++i) {
    if (!fueller(w[i])) ziel.push_back(w[i].norm);
  }
  if (ziel.size() == 1 && in(LETZTE, ziel[0])) return letzte(notizen);
  return eindeutig(ziel, notizen);
}

std::string inhalt_text(const W& w, std::size_t von, std::size_t bis, const Text& t) {
  std::u32string s(text::strip(t.scheibe(w, von, bis)));
  while (!s.empty() && (s.back() == U',' || s.back() == U';' || s.back() == U':')) s.pop_back();
  return text::to_utf8(gross(s));
}

Ergebnis ergaenzt(const Notiz& n, std::string text) { return Treffer{n.id, n.titel, Ergaenzen{std::move(text)}}; }

std::optional<Ergebnis> hinzufuegen_vorn(const Text& t, const W& w, std::size_t ab, const std::vector<Notiz>& notizen) {
  std::size_t p = ab + 1;
  while (p < w.size() && !in(PRAEPOSITION, w[p].norm)) ++p;
  if (p >= w.size()) return std::nullopt;
  std::size_t e = w.size();
  while (e > p + 1 && in(SCHLUSS_PARTIKEL, w[e - 1].norm)) --e;
  const Notiz* n = ziel_suchen(w, p + 1, e, notizen);
  if (!n) return KeinZiel{gesagt(w, p + 1, e, t)};
  return ergaenzt(*n, inhalt_text(w, ab, p, t));
}

std::optional<Ergebnis> ergaenzen_erkennen(const Text& t, const W& w, std::size_t ab, const std::vector<Notiz>& notizen,
                                           Verb verb) {
  if (verb == Verb::HINZUFUEGEN && ab < w.size() && !in(PRAEPOSITION, w[ab].norm) && !fueller(w[ab])) {
    return hinzufuegen_vorn(t, w, ab, notizen);
  }
  std::size_t j = ab;
  while (j < w.size() && fueller(w[j])) ++j;
  if (j >= w.size()) return std::nullopt;
  const std::size_t laenge = w.size() - j;  // rest = w[j ..]
  std::optional<std::pair<std::size_t, const Notiz*>> wahl;
  for (std::size_t a = 0; a < std::min<std::size_t>(7, laenge); ++a) {
    if (!w[j + a].trenner) continue;
    if (a + 1 < laenge) {
      if (const Notiz* n = ziel_suchen(w, j, j + a + 1, notizen)) wahl = {a + 1, n};
    }
    break;
  }
  const bool mit_trenner = wahl.has_value();
  if (!wahl) {
    const std::size_t hoechstens = std::min<std::size_t>(6, laenge > 0 ? laenge - 1 : 0);
    for (std::size_t k = hoechstens; k >= 1; --k) {
      if (const Notiz* n = ziel_suchen(w, j, j + k, notizen)) {
        while (k > 1 && fueller(w[j + k - 1])) --k;
        wahl = {k, n};
        break;
      }
    }
  }
  if (verb == Verb::BEARBEITEN && !mit_trenner && wahl) {
    const bool bindewort = wahl->first < laenge && in(BINDEWORT, w[j + wahl->first].norm);
    if (!bindewort) return std::nullopt;
  }
  if (!wahl) {
    if (verb == Verb::BEARBEITEN) return std::nullopt;
    std::size_t bis = std::min<std::size_t>(4, laenge);
    for (std::size_t a = 0; a < std::min<std::size_t>(4, laenge); ++a) {
      if (w[j + a].trenner) {
        bis = a + 1;
        break;
      }
    }
    return KeinZiel{gesagt(w, j, j + bis, t)};
  }
  std::size_t von = j + wahl->first;
  std::size_t bis = w.size();
  while (von < bis && (in(NOTIZ_NOMEN, w[von].norm) || (in(INHALT_VORWORT, w[von].norm) && bis - von >= 2))) ++von;
  while (bis - von >= 2 && in(SCHLUSS_PARTIKEL, w[bis - 1].norm)) --bis;
  if (von >= bis) return std::nullopt;
  return ergaenzt(*wahl->second, inhalt_text(w, von, bis, t));
}

Ergebnis umbenennen_erkennen(const Text& t, const W& w, std::size_t s, const std::vector<Notiz>& notizen) {
  std::size_t a = s;
  while (a < w.size() && (in(ERGAENZEN_V, w[a].norm) || in(UMBENENNEN_V, w[a].norm) || in(AENDERN_V, w[a].norm) ||
                          fueller(w[a]))) {
    ++a;
  }
  for (std::size_t i = a + 1; i < w.size(); ++i) {
    const std::string& n = w[i].norm;
    if (!(in(TITEL_TRENNER, n) || n == "um" || n == "titel")) continue;
    W ziel_teil;
    for (std::size_t k = a; k < i; ++k) {
      if (w[k].norm != "titel" && !in(UMBENENNEN_V, w[k].norm)) ziel_teil.push_back(w[k]);
    }
    const Notiz* ziel = ziel_suchen(ziel_teil, 0, ziel_teil.size(), notizen);
    if (!ziel) continue;
    std::size_t b = i;
    while (b < w.size() &&
           (in(TITEL_TRENNER, w[b].norm) || in(TITEL_SCHLUSS, w[b].norm) || in(TITEL_ANFANG_WEG, w[b].norm))) {
      ++b;
    }
    std::size_t e = w.size();
    while (e > b && in(TITEL_SCHLUSS, w[e - 1].norm)) --e;
    if (b >= e) return KeinZiel{gesagt(ziel_teil, 0, ziel_teil.size(), t)};
    const std::u32string neu = rand_beide(t.scheibe(w, b, e));
    return Treffer{ziel->id, ziel->titel, Umbenennen{titel::kuerzen(text::to_utf8(gross(neu)))}};
  }
  return KeinZiel{gesagt(w, a, std::min(w.size(), a + 4), t)};
}

}  // namespace

std::vector<Wort> zerlegen(std::string_view eingabe) {
  const std::u32string t = text::from_utf8(eingabe);
  std::vector<Wort> aus;
  std::size_t pos = 0;
  for (const std::u32string_view roh : text::split_space(t)) {
    const std::size_t gefunden = t.find(roh, pos);
    const std::size_t von = gefunden == std::u32string::npos ? pos : gefunden;
    const std::size_t bis = von + roh.size();
    pos = bis;
    std::string n = befehle::norm(text::to_utf8(roh));
    if (!n.empty()) {
      const bool trenner = std::u32string_view(U",:;.!?").find(roh.back()) != std::u32string_view::npos;
      aus.push_back(Wort{von, bis, std::move(n), trenner});
    } else if (!aus.empty()) {
      aus.back().trenner = true;
    }
  }
  return aus;
}

std::optional<Ergebnis> erkennen(std::string_view eingabe, const std::vector<Notiz>& notizen) {
  const Text t{text::from_utf8(eingabe)};
  const W w = zerlegen(eingabe);
  std::size_t s = 0;
  while (s < w.size() && s < 3 && in(VORWORT, w[s].norm)) ++s;
  if (s >= w.size()) return std::nullopt;
  const std::string& erstes = w[s].norm;
  bool umbenennen_ab = false;
  for (std::size_t i = 0; i < std::min(w.size(), s + 8); ++i) {
    if (in(UMBENENNEN_V, w[i].norm) || w[i].norm == "titel") {
      umbenennen_ab = true;
      break;
    }
  }
  bool zur_notiz = false;
  if (in({"zur", "bei", "in", "zu"}, erstes)) {
    for (std::size_t i = s + 1; i <= s + 2 && i < w.size(); ++i) {
      if (in(NOTIZ_NOMEN, w[i].norm)) zur_notiz = true;
    }
  }
  const bool ergaenzen = in(ERGAENZEN_V, erstes) || zur_notiz;
  const bool umbenennen = in(UMBENENNEN_V, erstes) || erstes == "titel" || (ergaenzen && umbenennen_ab) ||
                          (in(AENDERN_V, erstes) && umbenennen_ab);
  if (umbenennen) {
    Ergebnis e = umbenennen_erkennen(t, w, s, notizen);
    if (erstes == "titel" && std::holds_alternative<KeinZiel>(e)) return std::nullopt;
    return e;
  }
  if (!ergaenzen) return std::nullopt;
  Verb verb = Verb::ERGAENZEN;
  if (zur_notiz) {
    verb = Verb::ZUR_NOTIZ;
  } else if (in(HINZU_V, erstes)) {
    verb = Verb::HINZUFUEGEN;
  } else if (erstes.starts_with("bearbeit")) {
    verb = Verb::BEARBEITEN;
  }
  return ergaenzen_erkennen(t, w, s + 1, notizen, verb);
}

}  // namespace quorvel::sprachnotizen::bearbeiten
