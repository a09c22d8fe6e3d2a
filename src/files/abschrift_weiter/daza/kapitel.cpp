#include "files/abschrift_weiter/daza/daza.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel::abschrift_weiter::daza {

Json Kap::als_dict() const { return {{"titel", titel}, {"start_s", start_s}}; }

Json KapitelListe::als_dict() const {
  Json k = Json::array();
  for (const Kap& x : kapitel) k.push_back(x.als_dict());
  return {{"kapitel", k}, {"dauer_s", dauer_s}, {"youtube", youtube_text(kapitel)}};
}

std::optional<std::vector<Kap>> erzwinge_kapitel(const std::vector<Kap>& roh, double dauer_s, std::size_t mindestens) {
  std::vector<Kap> kandidaten;
  for (const Kap& k : roh) {
    if (!k.titel.empty() && k.start_s >= 0 && k.start_s < dauer_s) kandidaten.push_back(k);
  }
  std::stable_sort(kandidaten.begin(), kandidaten.end(), [](const Kap& a, const Kap& b) { return a.start_s < b.start_s; });
  if (kandidaten.empty()) return std::nullopt;
  std::vector<Kap> aus = {{kandidaten[0].titel, 0.0}};
  for (std::size_t i = 1; i < kandidaten.size(); ++i) {
    if (kandidaten[i].start_s - aus.back().start_s >= MIN_KAPITEL_ABSTAND_S) {
      aus.push_back({kandidaten[i].titel, std::trunc(kandidaten[i].start_s)});
    }
  }
  while (aus.size() > 1 && dauer_s - aus.back().start_s < MIN_KAPITEL_ABSTAND_S) aus.pop_back();
  if (aus.size() > MAX_KAPITEL) {
    const double schritt = static_cast<double>(aus.size()) / static_cast<double>(MAX_KAPITEL);
    std::vector<Kap> duenn = {aus[0]};
    for (std::size_t i = 1; i < MAX_KAPITEL; ++i) duenn.push_back(aus[static_cast<std::size_t>(static_cast<double>(i) * schritt)]);
    aus = std::move(duenn);
  }
  if (aus.size() < mindestens) return std::nullopt;
  return aus;
}

std::string youtube_text(const std::vector<Kap>& kapitel) {
  const bool lang = std::any_of(kapitel.begin(), kapitel.end(), [](const Kap& k) { return k.start_s >= 3600; });
  std::string aus;
  for (const Kap& k : kapitel) {
    const long long s = k.start_s > 0 ? static_cast<long long>(std::trunc(std::min(k.start_s, 9.0e18))) : 0;
    char zeit[48];
    if (lang) {
      std::snprintf(zeit, sizeof zeit, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
      std::snprintf(zeit, sizeof zeit, "%02lld:%02lld", s / 60, s % 60);
    }
    if (!aus.empty()) aus += "\n";
    aus += std::string(zeit) + " " + k.titel;
  }
  return aus;
}

}  // namespace quorvel::abschrift_weiter::daza
