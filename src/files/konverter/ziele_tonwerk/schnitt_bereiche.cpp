#include "files/konverter/ziele_tonwerk/dienste.h"

#include <algorithm>
#include <cmath>

namespace quorvel::konverter::ziele_tonwerk {

Bereiche normalisieren(Bereiche b, std::optional<double> dauer) {
  Bereiche gut;
  for (auto [a, e] : b) {
    if (!std::isfinite(a) || !std::isfinite(e)) continue;
    a = std::max(0.0, a);
    if (dauer && *dauer > 0) e = std::min(e, *dauer);
    if (e > a) gut.emplace_back(a, e);
  }
  std::sort(gut.begin(), gut.end());
  Bereiche aus;
  for (const auto& r : gut) {
    if (!aus.empty() && r.first <= aus.back().second)
      aus.back().second = std::max(aus.back().second, r.second);
    else
      aus.push_back(r);
  }
  return aus;
}

Bereiche normalisieren(const nlohmann::ordered_json& bereiche, std::optional<double> dauer) {
  Bereiche roh;
  if (!bereiche.is_array()) return {};
  for (const auto& x : bereiche) {
    nlohmann::ordered_json a, e;
    if (x.is_array() && x.size() == 2) {
      a = x[0], e = x[1];
    } else if (x.is_object()) {
      a = x.value("start", nlohmann::ordered_json()), e = x.value("ende", nlohmann::ordered_json());
    } else {
      continue;
    }
    if (a.is_number() && e.is_number()) roh.emplace_back(a.get<double>(), e.get<double>());
  }
  return normalisieren(std::move(roh), dauer);
}

double entfernte_summe(const Bereiche& b) {
  double s = 0;
  for (const auto& [a, e] : b) s += e - a;
  return s;
}

double neue_dauer(double dauer, const Bereiche& b) {
  return std::max(0.0, dauer - entfernte_summe(normalisieren(b, dauer)));
}

Bereiche auf_bilder_runden(const Bereiche& b, double fps, std::optional<double> dauer) {
  if (!(fps > 0)) return normalisieren(b, dauer);
  Bereiche r;
  for (const auto& [a, e] : normalisieren(b, dauer))
    r.emplace_back(std::nearbyint(a * fps) / fps, std::nearbyint(e * fps) / fps);
  return normalisieren(std::move(r), dauer);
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
