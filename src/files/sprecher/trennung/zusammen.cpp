// The assembly of a local run: voice prints clustered into speakers, each
// window's voices mapped onto them, the frame activities of all windows
// averaged onto one grid and turned into named segments.

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <set>
#include <tuple>

#include <Eigen/Core>

#include "core/gerundet.h"
#include "files/sprecher/trennung/trennung.h"
#include "files/sprecher/trennung/cluster.h"

namespace quorvel::sprecher::trennung {

namespace {

constexpr double KLEIN = 1e-9;
constexpr float SCHWELLE_AN = 0.05F;

Eigen::MatrixXd stapeln(const std::vector<std::vector<float>>& zeilen) {
  const auto d = static_cast<Eigen::Index>(zeilen.empty() ? 0 : zeilen.front().size());
  Eigen::MatrixXd e(static_cast<Eigen::Index>(zeilen.size()), d);
  for (std::size_t r = 0; r < zeilen.size(); ++r)
    for (Eigen::Index c = 0; c < d; ++c) e(static_cast<Eigen::Index>(r), c) = zeilen[r][static_cast<std::size_t>(c)];
  return e;
}

// Means of the rows of each label, of unit length (no weights).
Eigen::MatrixXd mittel_zentren(const Eigen::MatrixXd& e, const Etiketten& etik, std::int64_t k) {
  Eigen::MatrixXd z = Eigen::MatrixXd::Zero(k, e.cols());
  std::vector<double> n(static_cast<std::size_t>(k), 0.0);
  for (std::size_t r = 0; r < etik.size(); ++r) {
    z.row(etik[r]) += e.row(static_cast<Eigen::Index>(r));
    n[static_cast<std::size_t>(etik[r])] += 1;
  }
  for (Eigen::Index c = 0; c < k; ++c) {
    if (n[static_cast<std::size_t>(c)] > 0) z.row(c) /= n[static_cast<std::size_t>(c)];
    z.row(c) /= std::max(z.row(c).norm(), KLEIN);
  }
  return z;
}

std::int64_t anzahl_von(const Etiketten& etik) {
  return etik.empty() ? 0 : *std::max_element(etik.begin(), etik.end()) + 1;
}

}  // namespace

Etiketten Sprechertrennung::_kleine_aufloesen(const std::vector<std::vector<float>>& e_zeilen, const Etiketten& etik,
                                              const std::vector<double>& dauer, double min_anteil) {
  double gesamt = std::accumulate(dauer.begin(), dauer.end(), 0.0);
  if (gesamt == 0) gesamt = 1.0;
  const std::int64_t m = anzahl_von(etik);
  std::vector<double> anteil(static_cast<std::size_t>(m), 0.0);
  for (std::size_t r = 0; r < etik.size(); ++r) anteil[static_cast<std::size_t>(etik[r])] += dauer[r];
  std::vector<std::int64_t> gross;
  for (std::int64_t c = 0; c < m; ++c)
    if (anteil[static_cast<std::size_t>(c)] / gesamt >= min_anteil) gross.push_back(c);
  if (gross.empty() || static_cast<std::int64_t>(gross.size()) == m) return etik;
  const Eigen::MatrixXd e = stapeln(e_zeilen);
  const Eigen::MatrixXd alle = mittel_zentren(e, etik, m);
  Etiketten neu = etik;
  for (std::size_t r = 0; r < etik.size(); ++r) {
    if (std::find(gross.begin(), gross.end(), etik[r]) != gross.end()) continue;
    std::int64_t best = gross.front();
    double best_wert = -std::numeric_limits<double>::infinity();
    for (const std::int64_t g : gross) {
      const double v = e.row(static_cast<Eigen::Index>(r)).dot(alle.row(g));
      if (v > best_wert) {
        best_wert = v;
        best = g;
      }
    }
    neu[r] = best;
  }
  const std::set<std::int64_t> rest(neu.begin(), neu.end());
  std::map<std::int64_t, std::int64_t> rang;
  for (const std::int64_t l : rest) rang.emplace(l, static_cast<std::int64_t>(rang.size()));
  for (auto& l : neu) l = rang[l];
  return neu;
}

Ergebnis Sprechertrennung::_zusammensetzen(const Vorarbeit& vor, std::optional<int> anzahl) const {
  return zusammensetzen(vor, anzahl, einstellungen());
}

Ergebnis Sprechertrennung::zusammensetzen(const Vorarbeit& vor, std::optional<int> anzahl,
                                          const Einstellungen& einst) const {
  Ergebnis erg;
  erg.dauer_s = vor.dauer_s;
  erg.modell = modell();
  if (vor.abdruecke.empty()) return erg;

  const Eigen::MatrixXd e = stapeln(vor.abdruecke);
  std::vector<bool> stark(vor.dauer_l.size());
  for (std::size_t r = 0; r < stark.size(); ++r) stark[r] = vor.dauer_l[r] >= einst.min_abdruck_s;
  if (std::none_of(stark.begin(), stark.end(), [](bool b) { return b; })) stark.assign(stark.size(), true);
  std::vector<std::vector<float>> es_zeilen;
  std::vector<double> es_dauer;
  for (std::size_t r = 0; r < stark.size(); ++r)
    if (stark[r]) {
      es_zeilen.push_back(vor.abdruecke[r]);
      es_dauer.push_back(vor.dauer_l[r]);
    }
  const Eigen::MatrixXd es = stapeln(es_zeilen);
  const Eigen::MatrixXf dist = (1.0 - (es * es.transpose()).array()).min(2.0).max(0.0).matrix().cast<float>();

  Etiketten etik = _durchschnitt_cluster(dist, std::vector<double>(es_zeilen.size(), 1.0), std::nullopt, einst.schwelle);
  etik = _kleine_aufloesen(es_zeilen, etik, es_dauer, einst.min_anteil);
  std::optional<std::int64_t> ziel = anzahl;
  if (!anzahl && anzahl_von(etik) > MAX_SPRECHER) ziel = MAX_SPRECHER;
  if (ziel) etik = _auf_anzahl(es, etik, es_dauer, *ziel);
  if (einst.verfeinern) etik = _verfeinern(es, etik, es_dauer);
  const std::int64_t n_cl = anzahl_von(etik);
  const Eigen::MatrixXd zentren = mittel_zentren(es, etik, n_cl);

  std::map<std::size_t, std::vector<std::size_t>> je_fenster;
  for (std::size_t i = 0; i < vor.herkunft.size(); ++i) je_fenster[vor.herkunft[i].first].push_back(i);
  std::map<std::pair<std::size_t, int>, std::int64_t> abbild;
  for (const auto& [w, indizes] : je_fenster) {
    Eigen::MatrixXd sim(static_cast<Eigen::Index>(indizes.size()), n_cl);
    for (std::size_t r = 0; r < indizes.size(); ++r)
      sim.row(static_cast<Eigen::Index>(r)) = e.row(static_cast<Eigen::Index>(indizes[r])) * zentren.transpose();
    const std::vector<int> wahl = _beste_zuordnung(sim);
    for (std::size_t r = 0; r < indizes.size(); ++r) abbild[vor.herkunft[indizes[r]]] = wahl[r];
  }

  const std::size_t rf = vor.r_fenster;
  const std::size_t n_glob = vor.starts.back() / RAHMEN_VORSCHUB + rf;
  const auto ncl = static_cast<std::size_t>(n_cl);
  std::vector<float> punkte(n_glob * ncl, 0.0F), zahl_f(n_glob, 0.0F), deckung(n_glob, 0.0F), gewicht(rf);
  for (std::size_t i = 0; i < rf; ++i)
    gewicht[i] = (rf == 1 ? 1.0F
                          : static_cast<float>(0.54 - 0.46 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                                        static_cast<double>(rf - 1)))) +
                 0.001F;
  for (std::size_t w = 0; w < vor.starts.size(); ++w) {
    const std::size_t g0 = vor.starts[w] / RAHMEN_VORSCHUB;
    const std::vector<float>& a = vor.aktiv_l[w];
    const std::vector<float>& weich = vor.weich_l[w];
    for (std::size_t i = 0; i < rf; ++i) {
      const std::size_t g = g0 + i;
      deckung[g] += gewicht[i];
      zahl_f[g] += gewicht[i] * (a[i * 3] + a[i * 3 + 1] + a[i * 3 + 2]);
      for (int k = 0; k < 3; ++k) {
        const auto it = abbild.find({w, k});
        if (it == abbild.end()) continue;
        punkte[g * ncl + static_cast<std::size_t>(it->second)] += gewicht[i] * weich[i * 3 + static_cast<std::size_t>(k)];
      }
    }
  }
  const auto hoechstens = static_cast<std::int64_t>(std::min<std::int64_t>(2, n_cl));
  std::vector<bool> binaer(n_glob * ncl, false);
  for (std::size_t g = 0; g < n_glob; ++g) {
    const float dk = std::max(deckung[g], 1e-6F);
    for (std::size_t c = 0; c < ncl; ++c) punkte[g * ncl + c] /= dk;
    const auto zahl = std::min(static_cast<std::int64_t>(std::nearbyint(zahl_f[g] / dk)), hoechstens);
    std::vector<std::size_t> rang(ncl);
    std::iota(rang.begin(), rang.end(), 0);
    std::stable_sort(rang.begin(), rang.end(),
                     [&](std::size_t x, std::size_t y) { return punkte[g * ncl + x] > punkte[g * ncl + y]; });
    for (std::int64_t z = 1; z <= zahl; ++z) {
      const std::size_t c = rang[static_cast<std::size_t>(z - 1)];
      if (punkte[g * ncl + c] > SCHWELLE_AN) binaer[g * ncl + c] = true;
    }
  }

  const double rahmen_s = static_cast<double>(RAHMEN_VORSCHUB) / RATE;
  const double mitte = static_cast<double>(RAHMEN_LAENGE) / 2 / RATE;
  std::vector<std::tuple<double, double, std::size_t>> segmente;
  for (std::size_t c = 0; c < ncl; ++c) {
    std::vector<std::pair<double, double>> stuecke;
    std::size_t g = 0;
    while (g < n_glob) {
      if (!binaer[g * ncl + c]) {
        ++g;
        continue;
      }
      const std::size_t a = g;
      while (g < n_glob && binaer[g * ncl + c]) ++g;
      double start = static_cast<double>(a) * rahmen_s + mitte - rahmen_s / 2;
      double ende = static_cast<double>(g) * rahmen_s + mitte - rahmen_s / 2;
      start = std::max(0.0, start);
      ende = std::min(vor.dauer_s, ende);
      if (!stuecke.empty() && start - stuecke.back().second < einst.luecke_s) {
        stuecke.back().second = ende;
      } else {
        stuecke.emplace_back(start, ende);
      }
    }
    for (const auto& [s, e2] : stuecke)
      if (e2 - s >= einst.min_segment_s) segmente.emplace_back(s, e2, c);
  }
  std::sort(segmente.begin(), segmente.end());
  std::map<std::size_t, std::string> reihe;
  for (const auto& [s, e2, c] : segmente)
    if (!reihe.count(c)) reihe.emplace(c, "S" + std::to_string(reihe.size() + 1));
  for (const auto& [s, e2, c] : segmente) erg.segmente.push_back({zahl::gerundet(s, 3), zahl::gerundet(e2, 3), reihe[c]});
  std::sort(erg.segmente.begin(), erg.segmente.end(), [](const Segment& x, const Segment& y) {
    return std::tie(x.start, x.ende, x.sprecher) < std::tie(y.start, y.ende, y.sprecher);
  });
  erg.anzahl = static_cast<int>(reihe.size());
  return erg;
}

}  // namespace quorvel::sprecher::trennung
