#include "app/fenster/rangname.h"

#include <algorithm>
#include <cmath>

namespace quorvel::fenster::rangname {

namespace {

Json gezaehlt(const Json& stempel, double jetzt) {
  Json aus = Json::array();
  if (!stempel.is_array()) return aus;
  for (const auto& s : stempel) {
    if (!s.is_number() || s.is_boolean()) continue;
    const double alter = jetzt - s.get<double>();
    if (alter >= 0 && alter < FENSTER_S) aus.push_back(s);
  }
  return aus;
}

}  // namespace

Budget budget(const Json& stempel, double jetzt) {
  const Json zaehlen = gezaehlt(stempel, jetzt);
  Budget b;
  b.remaining = std::max(0, HANDLE_LIMIT - static_cast<int>(zaehlen.size()));
  b.can = b.remaining > 0;
  if (b.remaining == 0 && !zaehlen.empty()) {
    double aeltester = zaehlen.front().get<double>();
    for (const auto& s : zaehlen) aeltester = std::min(aeltester, s.get<double>());
    b.reset_days = std::max(1, static_cast<int>(std::floor((FENSTER_S - (jetzt - aeltester)) / TAG_S)) + 1);
  }
  return b;
}

Json aufzeichnen(const Json& stempel, double jetzt) {
  Json aus = gezaehlt(stempel, jetzt);
  aus.push_back(jetzt);
  return aus;
}

}  // namespace quorvel::fenster::rangname
