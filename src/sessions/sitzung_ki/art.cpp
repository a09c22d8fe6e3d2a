#include <algorithm>
#include <map>

#include "sessions/sitzung_ki/aufbereitung.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::sitzung_ki {

namespace {
bool ist_art(std::string_view a) {
  return a == ART_MEETING || a == ART_VORLESUNG || a == ART_VORTRAG || a == ART_SONSTIGES;
}
}  // namespace

std::vector<std::string> vorschlaege_fuer(std::string_view art) {
  if (art == ART_MEETING) return {"aufgaben"};
  if (art == ART_VORLESUNG) return {"lernkarten"};
  if (art == ART_VORTRAG) return {"praesentation"};
  return {};
}

std::string schaetze_art(const std::optional<Zusammenfassung>& zusammenfassung, const Json* saetze,
                         std::optional<double> dauer_s) {
  if (zusammenfassung && ist_art(zusammenfassung->art)) return zusammenfassung->art;
  if (saetze && saetze->is_array() && !saetze->empty()) return schaetze_art_ohne_ki(*saetze, dauer_s);
  return std::string(ART_SONSTIGES);
}

std::string schaetze_art_ohne_ki(const Json& saetze, std::optional<double> dauer_s) {
  const auto roh = bereite_auf(saetze, dauer_s);
  std::map<std::string, std::size_t> je_spur{{std::string(SPUR_MIKRO), 0}, {std::string(SPUR_DESKTOP), 0}};
  for (const auto& a : roh.absaetze) je_spur[a.spur] += zeichen(a.text);
  std::size_t summe = 0, groesste = 0;
  for (const auto& [spur, n] : je_spur) {
    summe += n;
    groesste = std::max(groesste, n);
  }
  const double haupt = static_cast<double>(groesste) / static_cast<double>(summe ? summe : 1);
  int wechsel = 0;
  for (std::size_t i = 1; i < roh.absaetze.size(); ++i) wechsel += roh.absaetze[i].spur != roh.absaetze[i - 1].spur;
  if (roh.mit_spuren && 1.0 - haupt >= 0.15 && wechsel >= 6) return std::string(ART_MEETING);
  if (haupt >= 0.85) {
    if (roh.dauer_s >= 2400) return std::string(ART_VORLESUNG);
    if (roh.dauer_s >= 180) return std::string(ART_VORTRAG);
  }
  return std::string(ART_SONSTIGES);
}

}  // namespace quorvel::sitzung_ki
