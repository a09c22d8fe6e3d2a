#include "update/datensicherung/start_dienst.h"

#include "update/datensicherung/datensicherung.h"

namespace quorvel::datensicherung {

daten_start::Datensicherung start_dienst() {
  daten_start::Datensicherung d;
  d.vor_update_sichern = [](const std::string& version, const Ordner& appdata, const Ordner& lad) {
    return vor_update_sichern(version, appdata, lad);
  };
  d.ausstehendes_anwenden = [](const Ordner& appdata, const std::string& version, const Ordner& lad) {
    return ausstehendes_anwenden(appdata, version, lad);
  };
  d.regelmaessig_sichern = [](config::Einstellungen& cfg, const std::string& version, const Ordner& appdata,
                              const Ordner& ordner) {
    return regelmaessig_sichern(cfg, std::nullopt, ordner, appdata, version);
  };
  return d;
}

}  // namespace quorvel::datensicherung
