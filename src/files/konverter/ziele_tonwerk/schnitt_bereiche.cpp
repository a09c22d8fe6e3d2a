#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/schnitt.h"
#include "files/tonwerk/stille.h"


namespace quorvel::konverter::ziele_tonwerk {

// The workshop's own cut arithmetic decides; these are the seam's names for it.
Bereiche normalisieren(Bereiche b, std::optional<double> dauer) { return tonwerk::schnitt::normalisieren(b, dauer); }

Bereiche normalisieren(const nlohmann::ordered_json& bereiche, std::optional<double> dauer) {
  return tonwerk::schnitt::normalisieren(bereiche, dauer);
}

double entfernte_summe(const Bereiche& b) { return tonwerk::schnitt::entfernte_summe(b); }

double neue_dauer(double dauer, const Bereiche& b) { return tonwerk::schnitt::neue_dauer(dauer, b); }

Bereiche auf_bilder_runden(const Bereiche& b, double fps, std::optional<double> dauer) {
  return tonwerk::schnitt::auf_bilder_runden(b, fps, dauer);
}

Bereiche pausen_kuerzen(const Bereiche& sprache, double dauer, double ab_s, double behalten_s) {
  return tonwerk::stille::pausen_kuerzen(sprache, dauer, ab_s, behalten_s);
}

}  // namespace quorvel::konverter::ziele_tonwerk
