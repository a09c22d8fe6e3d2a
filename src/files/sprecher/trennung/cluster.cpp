#include "files/sprecher/trennung/cluster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <set>

#include <Eigen/SVD>

namespace quorvel::sprecher::trennung {

namespace {

constexpr float UNENDLICH_F = std::numeric_limits<float>::infinity();
constexpr double KLEIN = 1e-9;

std::int64_t anzahl_von(const Etiketten& etik) {
  return etik.empty() ? 0 : *std::max_element(etik.begin(), etik.end()) + 1;
}

Eigen::VectorXd einheit(const Eigen::VectorXd& v) { return v / std::max(v.norm(), KLEIN); }

}  // namespace

Etiketten _durchschnitt_cluster(const Eigen::MatrixXf& dist, const std::vector<double>& groessen,
                                std::optional<std::int64_t> ziel, double schwelle) {
  const Eigen::Index n = dist.rows();
  if (n == 0) return {};
  if (n == 1) return {0};
  Eigen::MatrixXf d = dist;
  d.diagonal().setConstant(UNENDLICH_F);
  std::vector<double> groesse(groessen.begin(), groessen.end());
  std::vector<bool> aktiv(static_cast<std::size_t>(n), true);
  std::vector<float> zeile_min(static_cast<std::size_t>(n));
  std::vector<Eigen::Index> zeile_arg(static_cast<std::size_t>(n));
  std::vector<Eigen::Index> mitglied(static_cast<std::size_t>(n));
  auto scannen = [&](Eigen::Index r) {
    Eigen::Index arg = 0;
    float m = d(r, 0);
    for (Eigen::Index q = 1; q < n; ++q)
      if (d(r, q) < m) {
        m = d(r, q);
        arg = q;
      }
    zeile_min[static_cast<std::size_t>(r)] = m;
    zeile_arg[static_cast<std::size_t>(r)] = arg;
  };
  for (Eigen::Index r = 0; r < n; ++r) {
    scannen(r);
    mitglied[static_cast<std::size_t>(r)] = r;
  }
  const float schwelle_f = static_cast<float>(schwelle);
  Eigen::Index anzahl = n;
  std::vector<double> neu(static_cast<std::size_t>(n));
  while (anzahl > 1) {
    Eigen::Index i = -1;
    float wert = UNENDLICH_F;
    for (Eigen::Index r = 0; r < n; ++r) {
      const float z = aktiv[static_cast<std::size_t>(r)] ? zeile_min[static_cast<std::size_t>(r)] : UNENDLICH_F;
      if (i < 0 || z < wert) {
        i = r;
        wert = z;
      }
    }
    if (ziel ? anzahl <= *ziel : wert > schwelle_f) break;
    const Eigen::Index j = zeile_arg[static_cast<std::size_t>(i)];
    if (!std::isfinite(wert)) break;
    const double si = groesse[static_cast<std::size_t>(i)];
    const double sj = groesse[static_cast<std::size_t>(j)];
    for (Eigen::Index q = 0; q < n; ++q)
      neu[static_cast<std::size_t>(q)] =
          (si * static_cast<double>(d(i, q)) + sj * static_cast<double>(d(j, q))) / (si + sj);
    neu[static_cast<std::size_t>(i)] = std::numeric_limits<double>::infinity();
    neu[static_cast<std::size_t>(j)] = std::numeric_limits<double>::infinity();
    for (Eigen::Index q = 0; q < n; ++q)
      if (!aktiv[static_cast<std::size_t>(q)]) neu[static_cast<std::size_t>(q)] = std::numeric_limits<double>::infinity();
    for (Eigen::Index q = 0; q < n; ++q) {
      const float v = static_cast<float>(neu[static_cast<std::size_t>(q)]);
      d(i, q) = v;
      d(q, i) = v;
      d(j, q) = UNENDLICH_F;
      d(q, j) = UNENDLICH_F;
    }
    aktiv[static_cast<std::size_t>(j)] = false;
    groesse[static_cast<std::size_t>(i)] = si + sj;
    for (auto& m : mitglied)
      if (m == j) m = i;
    --anzahl;
    zeile_min[static_cast<std::size_t>(j)] = UNENDLICH_F;
    scannen(i);
    for (Eigen::Index r = 0; r < n; ++r) {
      if (r == i || !aktiv[static_cast<std::size_t>(r)]) continue;
      const Eigen::Index a = zeile_arg[static_cast<std::size_t>(r)];
      if (a == i || a == j) scannen(r);
    }
    for (Eigen::Index r = 0; r < n; ++r) {
      if (r == i || !aktiv[static_cast<std::size_t>(r)]) continue;
      if (neu[static_cast<std::size_t>(r)] < static_cast<double>(zeile_min[static_cast<std::size_t>(r)])) {
        zeile_min[static_cast<std::size_t>(r)] = static_cast<float>(neu[static_cast<std::size_t>(r)]);
        zeile_arg[static_cast<std::size_t>(r)] = i;
      }
    }
  }
  const std::set<Eigen::Index> vertreter(mitglied.begin(), mitglied.end());
  std::map<Eigen::Index, std::int64_t> nummer;
  for (const Eigen::Index v : vertreter) nummer.emplace(v, static_cast<std::int64_t>(nummer.size()));
  Etiketten aus;
  aus.reserve(mitglied.size());
  for (const Eigen::Index m : mitglied) aus.push_back(nummer[m]);
  return aus;
}

std::vector<int> _beste_zuordnung(const Eigen::MatrixXd& sim) {
  const int k = static_cast<int>(sim.rows());
  const int c = static_cast<int>(sim.cols());
  std::vector<int> aus;
  if (k == 0) return aus;
  if (c < k) {
    for (int r = 0; r < k; ++r) {
      Eigen::Index best = 0;
      sim.row(r).maxCoeff(&best);
      aus.push_back(static_cast<int>(best));
    }
    return aus;
  }
  // The k-permutations of 0..c-1 in lexicographic order.
  std::vector<int> wahl(static_cast<std::size_t>(k));
  std::vector<bool> belegt(static_cast<std::size_t>(c), false);
  double beste = -std::numeric_limits<double>::infinity();
  auto suchen = [&](auto&& selbst, int r, double summe) -> void {
    if (r == k) {
      if (summe > beste) {
        beste = summe;
        aus = wahl;
      }
      return;
    }
    for (int s = 0; s < c; ++s) {
      if (belegt[static_cast<std::size_t>(s)]) continue;
      belegt[static_cast<std::size_t>(s)] = true;
      wahl[static_cast<std::size_t>(r)] = s;
      selbst(selbst, r + 1, summe + sim(r, s));
      belegt[static_cast<std::size_t>(s)] = false;
    }
  };
  suchen(suchen, 0, 0.0);
  return aus;
}

Eigen::MatrixXd _zentren(const Abdruecke& e, const Etiketten& etik, const std::vector<double>& gewicht) {
  const std::int64_t k = anzahl_von(etik);
  Eigen::MatrixXd z = Eigen::MatrixXd::Zero(k, e.cols());
  for (std::size_t r = 0; r < etik.size(); ++r) z.row(etik[r]) += gewicht[r] * e.row(static_cast<Eigen::Index>(r));
  for (Eigen::Index c = 0; c < z.rows(); ++c) z.row(c) /= std::max(z.row(c).norm(), KLEIN);
  return z;
}

std::optional<Etiketten> _zweiteilen(const Abdruecke& e, const std::vector<double>& dauer, int runden) {
  const Eigen::Index n = e.rows();
  if (n < 2) return std::nullopt;
  const double summe = std::accumulate(dauer.begin(), dauer.end(), 0.0);
  std::vector<double> w(dauer.size());
  for (std::size_t r = 0; r < w.size(); ++r) w[r] = dauer[r] / std::max(summe, KLEIN);
  Eigen::RowVectorXd mitte = Eigen::RowVectorXd::Zero(e.cols());
  for (Eigen::Index r = 0; r < n; ++r) mitte += w[static_cast<std::size_t>(r)] * e.row(r);
  Eigen::MatrixXd x(n, e.cols());
  for (Eigen::Index r = 0; r < n; ++r) x.row(r) = (e.row(r) - mitte) * std::sqrt(w[static_cast<std::size_t>(r)]);
  Eigen::BDCSVD<Eigen::MatrixXd> svd(x, Eigen::ComputeThinV);
  if (svd.info() != Eigen::Success || svd.matrixV().cols() == 0) return std::nullopt;
  const Eigen::VectorXd achse = svd.matrixV().col(0);
  Etiketten teil(static_cast<std::size_t>(n));
  for (Eigen::Index r = 0; r < n; ++r) teil[static_cast<std::size_t>(r)] = (e.row(r) - mitte).dot(achse) > 0 ? 1 : 0;
  auto beide = [](const Etiketten& t) {
    return std::find(t.begin(), t.end(), 0) != t.end() && std::find(t.begin(), t.end(), 1) != t.end();
  };
  for (int runde = 0; runde < runden; ++runde) {
    if (!beide(teil)) return std::nullopt;
    Eigen::VectorXd z0 = Eigen::VectorXd::Zero(e.cols());
    Eigen::VectorXd z1 = Eigen::VectorXd::Zero(e.cols());
    for (Eigen::Index r = 0; r < n; ++r)
      (teil[static_cast<std::size_t>(r)] ? z1 : z0) += w[static_cast<std::size_t>(r)] * e.row(r).transpose();
    z0 = einheit(z0);
    z1 = einheit(z1);
    Etiketten neu(static_cast<std::size_t>(n));
    for (Eigen::Index r = 0; r < n; ++r) neu[static_cast<std::size_t>(r)] = e.row(r).dot(z1) > e.row(r).dot(z0) ? 1 : 0;
    if (neu == teil) break;
    teil = std::move(neu);
  }
  if (!beide(teil)) return std::nullopt;
  return teil;
}

Etiketten _auf_anzahl(const Abdruecke& e, const Etiketten& etik_ein, const std::vector<double>& dauer,
                      std::int64_t ziel, double min_dauer_s) {
  ziel = std::clamp<std::int64_t>(ziel, 1, std::max<std::int64_t>(1, e.rows()));
  Etiketten etik = etik_ein;
  while (anzahl_von(etik) > ziel) {
    const Eigen::MatrixXd z = _zentren(e, etik, dauer);
    Eigen::MatrixXd sim = z * z.transpose();
    sim.diagonal().setConstant(-std::numeric_limits<double>::infinity());
    // The most similar pair, the first in row-by-row order on ties.
    Eigen::Index a = 0, b = 1;
    double best = -std::numeric_limits<double>::infinity();
    for (Eigen::Index r = 0; r < sim.rows(); ++r)
      for (Eigen::Index s = 0; s < sim.cols(); ++s)
        if (sim(r, s) > best) {
          best = sim(r, s);
          a = r;
          b = s;
        }
    const std::int64_t i = std::min(a, b);
    const std::int64_t j = std::max(a, b);
    for (auto& l : etik) {
      if (l == j) l = i;
      if (l > j) --l;
    }
  }
  std::set<std::int64_t> gesperrt;
  while (anzahl_von(etik) < ziel) {
    const std::int64_t k = anzahl_von(etik);
    const Eigen::MatrixXd z = _zentren(e, etik, dauer);
    std::optional<std::int64_t> wahl;
    double groesste = 0;
    for (std::int64_t c = 0; c < k; ++c) {
      if (gesperrt.count(c)) continue;
      std::vector<std::size_t> glieder;
      for (std::size_t r = 0; r < etik.size(); ++r)
        if (etik[r] == c) glieder.push_back(r);
      if (glieder.size() < 2) continue;
      double streuung = 0;
      for (const std::size_t r : glieder)
        streuung += dauer[r] * (1.0 - e.row(static_cast<Eigen::Index>(r)).dot(z.row(c)));
      if (!wahl || streuung >= groesste) {
        wahl = c;
        groesste = streuung;
      }
    }
    if (!wahl) break;
    std::vector<std::size_t> glieder;
    for (std::size_t r = 0; r < etik.size(); ++r)
      if (etik[r] == *wahl) glieder.push_back(r);
    Abdruecke teil_e(static_cast<Eigen::Index>(glieder.size()), e.cols());
    std::vector<double> teil_d;
    for (std::size_t g = 0; g < glieder.size(); ++g) {
      teil_e.row(static_cast<Eigen::Index>(g)) = e.row(static_cast<Eigen::Index>(glieder[g]));
      teil_d.push_back(dauer[glieder[g]]);
    }
    const auto halb = _zweiteilen(teil_e, teil_d);
    double d0 = 0, d1 = 0;
    if (halb)
      for (std::size_t g = 0; g < glieder.size(); ++g) ((*halb)[g] ? d1 : d0) += teil_d[g];
    if (!halb || std::min(d0, d1) < min_dauer_s) {
      gesperrt.insert(*wahl);
      continue;
    }
    for (std::size_t g = 0; g < glieder.size(); ++g)
      if ((*halb)[g]) etik[glieder[g]] = k;
    gesperrt.clear();
  }
  return etik;
}

Etiketten _verfeinern(const Abdruecke& e, const Etiketten& etik, const std::vector<double>& dauer, int runden) {
  const std::int64_t k = anzahl_von(etik);
  if (k < 2) return etik;
  Etiketten jetzt = etik;
  for (int runde = 0; runde < runden; ++runde) {
    const Eigen::MatrixXd z = _zentren(e, jetzt, dauer);
    Etiketten neu(jetzt.size());
    for (std::size_t r = 0; r < jetzt.size(); ++r) {
      Eigen::Index best = 0;
      (z * e.row(static_cast<Eigen::Index>(r)).transpose()).maxCoeff(&best);
      neu[r] = best;
    }
    if (static_cast<std::int64_t>(std::set<std::int64_t>(neu.begin(), neu.end()).size()) < k) break;
    if (neu == jetzt) break;
    jetzt = std::move(neu);
  }
  return jetzt;
}

}  // namespace quorvel::sprecher::trennung
