#include <algorithm>

#include "core/logging.h"
#include "sessions/screen/bild_aufnahme/aufnahme_zustand.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme {

namespace {

logging::Channel& log() { return logging::get("bild_aufnahme"); }

}  // namespace

void BildAufnahme::Zustand::quelle_weg(std::int64_t jetzt_, std::int64_t zeit, const std::string& grund_) {
  log().info("Bildschirm nicht zu haben: {}", grund_);
  {
    std::lock_guard l(lock);
    offen = false;
  }
  halte_bis(zeit);
  {
    std::lock_guard l(lock);
    weg_seit = jetzt_;
  }
  melde("unterbrochen", {{"grund", grund_}});
}

double BildAufnahme::Zustand::versuche_neu(std::int64_t jetzt_, std::int64_t zeit) {
  const Bildschirm alt = *bildschirm;
  std::vector<Bildschirm> liste;
  try {
    liste = e.daza->bildschirme();
  } catch (...) {
  }
  const bool da = std::any_of(liste.begin(), liste.end(), [&](const Bildschirm& b) { return b.name == alt.name; });
  if (!da && _umbenannt(liste, alt)) {
    log().warning("Bildschirm {} hat einen neuen Namen", alt.name);
    halt.setze();
    schluss("bildschirm_umbenannt");
    return 0.0;
  }
  if (da) {
    {
      std::lock_guard l(lock);
      weg_seit = jetzt_;
    }
    try {
      quelle->neu();
      quelle->hole(0);
    } catch (const bild_aufnahme_daza::BildFehler& f) {
      if (!f.endgueltig()) return e.fristen.neu_takt_s;
      log().warning("Bildschirm nicht wieder zu oeffnen: {}", f.what());
      halt.setze();
      schluss("bildschirm_weg");
      return 0.0;
    }
    {
      std::lock_guard l(lock);
      offen = true;
      ++neu_geoeffnet;
    }
    erzwinge = true;
    takt.setze(zeit);
    melde("zurueck");
    return 0.0;
  }
  std::int64_t seit = 0;
  {
    std::lock_guard l(lock);
    seit = weg_seit;
  }
  if (jetzt_ - seit >= e.fristen.weg_frist_100ns) {
    halt.setze();
    schluss("bildschirm_weg");
    return 0.0;
  }
  return e.fristen.neu_takt_s;
}

}  // namespace quorvel::bild_aufnahme
