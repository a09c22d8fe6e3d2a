#include "notes/verbrauch/verlauf.h"

#include <algorithm>
#include <cmath>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

constexpr double ZWEI_TAGE_S = 172800.0;

std::optional<double> teilen(double summe, double gewicht) {
  return gewicht != 0.0 ? std::optional<double>(summe / gewicht) : std::nullopt;
}

void hoeher(std::optional<double>& ziel, double v) { ziel = ziel ? std::max(*ziel, v) : v; }

Reihe vorbereitet(std::size_t n) {
  Reihe r;
  r.werte.assign(n, std::nullopt);
  r.spitzen.assign(n, std::nullopt);
  r.zeiten.assign(n, 0.0);
  return r;
}

}  // namespace

Reihe Verlauf::reihe(int g, int z, double jetzt) const {
  return z >= TAG ? reihe_lang(g, z, jetzt) : reihe_kurz(g, z);
}

Reihe Verlauf::reihe_kurz(int g, int z) const {
  const std::size_t n = z == MINUTE ? 60 : 120;
  const double dauer_s = z == MINUTE ? 60.0 : z == ZEHN_MINUTEN ? 600.0 : 3600.0;
  const double breite = dauer_s / static_cast<double>(n);
  Reihe r = vorbereitet(n);
  if (eintraege_.empty()) return r;

  const Probe& neueste = eintraege_.back();
  const double beginn = neueste.sek - dauer_s;
  std::vector<std::optional<double>> punkte(n);
  std::optional<double> vorher;
  std::optional<double> letzte;
  double s = 0.0, ls = 0.0, ds = 0.0, gw = 0.0, lw = 0.0, dw = 0.0;
  for (const Probe& e : eintraege_) {
    const auto v = e.gesamt.wert(g);
    if (e.sek <= beginn || !v) {
      if (e.sek <= beginn && v) vorher = v;
      letzte = e.sek;
      continue;
    }
    const double stelle = std::ceil((e.sek - beginn) / breite) - 1.0;
    const auto i = static_cast<std::size_t>(std::clamp(stelle, 0.0, static_cast<double>(n - 1)));
    hoeher(punkte[i], *v);
    const double q = letzte ? std::clamp(e.sek - *letzte, 0.0, LUECKE_MAX_S) : 1.0;
    s += *v * q;
    gw += q;
    if (e.diktat) {
      ds += *v * q;
      dw += q;
    } else {
      ls += *v * q;
      lw += q;
    }
    hoeher(r.spitze, *v);
    letzte = e.sek;
  }
  // An empty point shows the value before it, the first ones the last value
  // before the window.
  std::optional<double> halten = vorher;
  for (auto& p : punkte) {
    if (!p) {
      p = halten;
    } else {
      halten = p;
    }
  }
  r.werte = punkte;
  r.spitzen = std::move(punkte);
  for (std::size_t i = 0; i < n; ++i) {
    r.zeiten[i] = neueste.unix - (dauer_s - static_cast<double>(i + 1) * breite);
  }
  r.mittel = teilen(s, gw);
  r.leerlauf = teilen(ls, lw);
  r.diktat = teilen(ds, dw);
  r.beginn = neueste.unix - dauer_s;
  r.ende = neueste.unix;
  return r;
}

Reihe Verlauf::reihe_lang(int g, int z, double jetzt) const {
  std::int64_t breite = 600;
  std::size_t n = 120;
  const std::map<std::int64_t, Eimer>* eimer = &stunden_;
  if (z == TAG) {
    n = 144;
    eimer = &minuten_;
  } else if (z == WOCHE) {
    breite = 3600;
    n = 168;
  } else if (z == MONAT) {
    breite = 21600;
  } else {
    double erster = jetzt;
    if (!minuten_.empty()) erster = static_cast<double>(minuten_.begin()->first);
    if (!stunden_.empty()) erster = std::min(erster, static_cast<double>(stunden_.begin()->first));
    const double spanne = std::max(3600.0, jetzt - erster);
    breite = std::max<std::int64_t>(60, static_cast<std::int64_t>(std::floor(spanne / 120.0)) + 1);
    if (spanne <= ZWEI_TAGE_S) {
      eimer = &minuten_;
    } else {
      // Points narrower than an hour bucket would leave every other one empty
      // and show gaps while recording went on.
      breite = std::max<std::int64_t>(breite, 3600);
    }
  }
  const double b = static_cast<double>(breite);
  const double beginn = jetzt - b * static_cast<double>(n);

  Reihe r = vorbereitet(n);
  r.lang = true;
  std::vector<std::pair<double, double>> summen(n, {0.0, 0.0});
  double ds = 0.0, dn = 0.0, ls = 0.0, ln = 0.0;
  for (auto it = eimer->lower_bound(static_cast<std::int64_t>(std::ceil(beginn))); it != eimer->end(); ++it) {
    const auto& [k, e] = *it;
    if (static_cast<double>(k) < beginn || e.n == 0) continue;
    const auto i = std::min(static_cast<std::size_t>(std::floor((static_cast<double>(k) - beginn) / b)), n - 1);
    summen[i].first += e.s[g];
    summen[i].second += static_cast<double>(e.n);
    if (e.m[g]) {
      hoeher(r.spitzen[i], *e.m[g]);
      hoeher(r.spitze, *e.m[g]);
    }
    ds += e.dsum[g];
    dn += static_cast<double>(e.dn);
    ls += e.s[g] - e.dsum[g];
    ln += static_cast<double>(e.n - e.dn);
  }
  double gesamt_s = 0.0, gesamt_n = 0.0;
  std::optional<std::size_t> erster_wert, letzter_wert;
  for (std::size_t i = 0; i < n; ++i) {
    if (summen[i].second == 0.0) continue;
    r.werte[i] = summen[i].first / summen[i].second;
    gesamt_s += summen[i].first;
    gesamt_n += summen[i].second;
    if (!erster_wert) erster_wert = i;
    letzter_wert = i;
  }
  if (erster_wert) {
    for (std::size_t i = *erster_wert; i <= *letzter_wert && !r.luecke; ++i) r.luecke = !r.werte[i];
  }
  for (std::size_t i = 0; i < n; ++i) r.zeiten[i] = beginn + b * static_cast<double>(i);
  r.mittel = teilen(gesamt_s, gesamt_n);
  r.leerlauf = teilen(ls, ln);
  r.diktat = teilen(ds, dn);
  r.beginn = beginn;
  r.ende = jetzt;
  return r;
}

}  // namespace quorvel::sprachnotizen::verbrauch
