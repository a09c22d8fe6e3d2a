#include "files/konverter/ziele_tonwerk/dienste.h"
#include "files/tonwerk/schnitt.h"

#include <algorithm>
#include <cmath>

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
  const Bereiche s = normalisieren(sprache, dauer > 0 ? std::optional<double>(dauer) : std::nullopt);
  if (s.empty()) return {};
  Bereiche weg;
  const double halb = behalten_s / 2;
  double ende = 0.0;  // the silence before the first speech and after the last are pauses too
  for (std::size_t i = 0; i <= s.size(); ++i) {
    const double naechste = i < s.size() ? s[i].first : std::max(dauer, ende);
    const double pause = naechste - ende;
    if (pause > ab_s) weg.emplace_back(ende + halb, naechste - halb);
    if (i < s.size()) ende = std::max(ende, s[i].second);
  }
  return normalisieren(std::move(weg), dauer > 0 ? std::optional<double>(dauer) : std::nullopt);
}

}  // namespace quorvel::konverter::ziele_tonwerk
