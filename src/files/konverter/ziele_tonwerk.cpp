#include "files/konverter/ziele_tonwerk.h"

namespace quorvel::konverter::ziele_tonwerk {

bool ist_tonwerk(std::string_view id) {
  for (std::string_view t : {"text_aus_bild", "vorlesen", "uebersetzt_hoeren", "stille", "untertitel", "aufraeumen",
                             "schnitt"}) {
    if (t == id) return true;
  }
  return false;
}

std::optional<arbeiter::Arbeiter> arbeiter(std::string_view id) {
  if (!ist_tonwerk(id)) return std::nullopt;
  const auto t = arbeiter::tabelle();
  const auto it = t->tonwerk.find(std::string(id));
  return arbeiter::oder_noch_nicht(it == t->tonwerk.end() ? arbeiter::Arbeiter() : it->second);
}

ziele::Ziel angepasst(const ziele::Ziel& ziel, const ziele::Erkannt&, const ziele::Optionen&,
                      const ziele::Faehigkeiten&) {
  return ziel;
}

std::vector<ziele::Ziel> ziele_fuer(const ziele::Erkannt&, const ziele::Faehigkeiten&) { return {}; }

std::vector<ziele::Ziel> alle_ziele_fuer(const ziele::Erkannt&, const ziele::Faehigkeiten&) { return {}; }

std::optional<ziele::Ziel> ziel_versteckt(const ziele::Erkannt&, std::string_view) { return std::nullopt; }

}  // namespace quorvel::konverter::ziele_tonwerk
