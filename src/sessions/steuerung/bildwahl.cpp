#include "sessions/steuerung/bildwahl.h"

#include <cctype>
#include <functional>

namespace quorvel::ui_qml::sitzung_steuerung {

namespace {

std::optional<int> ganz(std::string t) {
  const auto a = t.find_first_not_of(" \t");
  if (a == std::string::npos) return std::nullopt;
  t = t.substr(a, t.find_last_not_of(" \t") - a + 1);
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size() || t.size() > 10) return std::nullopt;
  for (std::size_t j = i; j < t.size(); ++j)
    if (!std::isdigit(static_cast<unsigned char>(t[j]))) return std::nullopt;
  return std::stoi(t);
}

// The one entry that passes `test`, else none.
std::optional<BildEintrag> einzig(const std::vector<BildEintrag>& liste,
                                  const std::function<bool(const BildEintrag&)>& test) {
  std::optional<BildEintrag> treffer;
  for (const auto& e : liste) {
    if (!test(e)) continue;
    if (treffer) return std::nullopt;
    treffer = e;
  }
  return treffer;
}

}  // namespace

std::optional<Lage> lage_lesen(const std::string& text) {
  Lage l{};
  std::size_t teil = 0, anfang = 0;
  while (true) {
    const auto komma = text.find(',', anfang);
    const auto z = ganz(text.substr(anfang, komma == std::string::npos ? std::string::npos : komma - anfang));
    if (!z || teil == 4) return std::nullopt;
    l[teil++] = *z;
    if (komma == std::string::npos) break;
    anfang = komma + 1;
  }
  if (teil != 4) return std::nullopt;
  return l;
}

std::string lage_text(const BildEintrag& e) {
  return std::to_string(e.x) + "," + std::to_string(e.y) + "," + std::to_string(e.breite) + "," +
         std::to_string(e.hoehe);
}

std::optional<BildEintrag> bild_wahl(const std::string& gespeichert, const std::optional<Lage>& lage,
                                     const std::vector<BildEintrag>& liste) {
  if (gespeichert.empty() || liste.empty()) return std::nullopt;
  for (const auto& e : liste)
    if (e.name == gespeichert) return e;
  if (lage) {
    const auto& [x, y, b, h] = *lage;
    for (const auto& test : std::initializer_list<std::function<bool(const BildEintrag&)>>{
             [&](const BildEintrag& e) { return e.x == x && e.y == y && e.breite == b && e.hoehe == h; },
             [&](const BildEintrag& e) { return e.x == x && e.y == y; },
             [&](const BildEintrag& e) { return e.breite == b && e.hoehe == h; }}) {
      if (auto e = einzig(liste, test)) return e;
    }
  }
  for (const auto& e : liste)
    if (e.haupt) return e;
  return liste.front();
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
