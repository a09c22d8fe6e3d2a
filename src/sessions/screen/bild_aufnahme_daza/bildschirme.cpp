#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "platform/x11/x11_bildschirm.h"

namespace quorvel::bild_aufnahme_daza {

std::size_t BildschirmHash::operator()(const Bildschirm& b) const noexcept {
  std::size_t h = std::hash<std::string>{}(b.name);
  for (const int teil : {b.nummer, b.x, b.y, b.breite, b.hoehe, b.haupt ? 1 : 0}) {
    h = h * 1000003u ^ std::hash<int>{}(teil);
  }
  return h;
}

std::vector<Bildschirm> ordne(const std::vector<RohEintrag>& roh, bool nach_lage) {
  std::vector<RohEintrag> behalten;
  std::set<std::string> gesehen;
  for (const auto& eintrag : roh) {
    if (eintrag.name.empty() || !gesehen.insert(eintrag.name).second) continue;
    behalten.push_back(eintrag);
  }
  std::optional<RohEintrag> haupt;
  std::vector<RohEintrag> rest;
  for (const auto& eintrag : behalten) {
    if (!haupt && eintrag.haupt) {
      haupt = eintrag;
    } else {
      rest.push_back(eintrag);
    }
  }
  if (nach_lage) {
    std::stable_sort(rest.begin(), rest.end(), [](const RohEintrag& a, const RohEintrag& b) {
      return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
  }
  std::vector<Bildschirm> liste;
  const auto anhaengen = [&](const RohEintrag& e, bool ist_haupt) {
    liste.push_back(Bildschirm{static_cast<int>(liste.size()) + 1, e.name, e.x, e.y, e.breite,
                               e.hoehe, ist_haupt});
  };
  if (haupt) anhaengen(*haupt, true);
  for (const auto& e : rest) anhaengen(e, false);
  return liste;
}

std::vector<Bildschirm> bildschirme(bool nach_lage, const std::string& display) {
  const auto zugang = platform::x11::Bildschirmzugang::open(display);
  if (!zugang) return {};
  std::vector<RohEintrag> roh;
  for (const auto& m : zugang->monitore()) roh.push_back({m.name, m.x, m.y, m.breite, m.hoehe, m.haupt});
  return ordne(roh, nach_lage);
}

}  // namespace quorvel::bild_aufnahme_daza
