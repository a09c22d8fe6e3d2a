#include "sessions/screen/bild_aufnahme/wahl.h"

#include <algorithm>

namespace quorvel::bild_aufnahme {

namespace {

const char* const kKeiner = "kein Bildschirm vorhanden";

std::string zitiert(const std::string& text) {
  std::string aus = "'";
  for (const char c : text) {
    if (c == '\\') aus += '\\';
    aus += c;
  }
  return aus + "'";
}

const Bildschirm& erster_haupt(const std::vector<Bildschirm>& liste) {
  const auto it = std::find_if(liste.begin(), liste.end(), [](const Bildschirm& b) { return b.haupt; });
  return it != liste.end() ? *it : liste.front();
}

}  // namespace

std::string literal(const Wahl& wahl) {
  struct Schreiber {
    std::string operator()(std::monostate) const { return "None"; }
    std::string operator()(int n) const { return std::to_string(n); }
    std::string operator()(const std::string& s) const { return zitiert(s); }
    std::string operator()(const Bildschirm& b) const {
      return "Bildschirm(nummer=" + std::to_string(b.nummer) + ", name=" + zitiert(b.name) +
             ", x=" + std::to_string(b.x) + ", y=" + std::to_string(b.y) +
             ", breite=" + std::to_string(b.breite) + ", hoehe=" + std::to_string(b.hoehe) +
             ", haupt=" + (b.haupt ? "True" : "False") + ")";
    }
  };
  return std::visit(Schreiber{}, wahl);
}

Bildschirm waehle(const std::vector<Bildschirm>& liste, const Wahl& wahl) {
  if (liste.empty()) throw WahlFehler(kKeiner);
  if (std::holds_alternative<std::monostate>(wahl)) return erster_haupt(liste);
  const int* nummer = std::get_if<int>(&wahl);
  std::string gesucht;
  if (const auto* b = std::get_if<Bildschirm>(&wahl)) gesucht = b->name;
  if (const auto* s = std::get_if<std::string>(&wahl)) gesucht = *s;
  for (const auto& b : liste) {
    if (nummer ? b.nummer == *nummer : b.name == gesucht) return b;
  }
  throw WahlFehler("Bildschirm " + literal(wahl) + " gibt es nicht");
}

std::optional<Lage> _lage_von(const Wahl& wahl) {
  if (const auto* b = std::get_if<Bildschirm>(&wahl)) return Lage{b->x, b->y, b->breite, b->hoehe};
  return std::nullopt;
}

std::optional<Ersatz> ersatz(const std::vector<Bildschirm>& liste, const Wahl& wahl,
                             const std::optional<Lage>& lage_in) {
  if (liste.empty()) throw WahlFehler(kKeiner);
  try {
    return Ersatz{waehle(liste, wahl), false};
  } catch (const WahlFehler&) {
  }
  const std::optional<Lage> lage = lage_in ? lage_in : _lage_von(wahl);
  if (lage) {
    const Lage& l = *lage;
    const auto gleich = [&](const Bildschirm& b, std::size_t ab, std::size_t anzahl) {
      // A criterion needs exactly the values it compares.
      if (ab == 2 && l.size() != 4) return false;
      if (l.size() < ab + anzahl) return false;
      const long long werte[4] = {b.x, b.y, b.breite, b.hoehe};
      for (std::size_t i = ab; i < ab + anzahl; ++i) {
        if (werte[i] != l[i]) return false;
      }
      return true;
    };
    const std::array<std::pair<std::size_t, std::size_t>, 3> kriterien = {
        std::pair<std::size_t, std::size_t>{0, 4}, {0, 2}, {2, 2}};
    for (const auto& [ab, anzahl] : kriterien) {
      if (ab == 0 && anzahl == 4 && l.size() != 4) continue;
      std::vector<const Bildschirm*> treffer;
      for (const auto& b : liste) {
        if (gleich(b, ab, anzahl)) treffer.push_back(&b);
      }
      if (treffer.size() == 1) return Ersatz{*treffer.front(), true};
    }
  }
  return std::nullopt;
}

bool _umbenannt(const std::vector<Bildschirm>& liste, const Bildschirm& alt) {
  return std::any_of(liste.begin(), liste.end(), [&](const Bildschirm& b) {
    return b.name != alt.name && b.x == alt.x && b.y == alt.y && b.breite == alt.breite &&
           b.hoehe == alt.hoehe;
  });
}

}  // namespace quorvel::bild_aufnahme
