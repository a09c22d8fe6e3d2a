#include "notes/verbrauch/graph.h"

#include "notes/verbrauch/anzeige.h"
#include "notes/verbrauch/texte.h"
#include "notes/verbrauch/zeittexte.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quorvel::sprachnotizen::verbrauch {
namespace {

constexpr std::array<const char*, 7> ZEITRAUM_TEXT{"letzte Minute",     "letzte 10 Minuten", "letzte Stunde",
                                                   "letzte 24 Stunden", "letzte 7 Tage",     "letzte 30 Tage",
                                                   "seit Beginn der Aufzeichnung"};

// Path coordinates keep a decimal point, unlike every text the user reads.
std::string eine_stelle(double x) {
  char puffer[400];
  const auto ende = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, 1).ptr;
  return std::string(puffer, ende);
}

void anhaengen(std::string& text, const std::string& stueck) {
  if (stueck.empty()) return;
  if (!text.empty()) text += ' ';
  text += stueck;
}

}  // namespace

namespace intern {

double schritt_rund(double x) {
  if (x <= 0.0) return 1.0;
  const double e = std::floor(std::log10(x));
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double s = f * std::pow(10.0, e);
    if (s >= x * 0.999999999) return s;
  }
  return std::pow(10.0, e + 1.0);
}

std::pair<double, double> achse_bereich(int g, const std::vector<double>& werte) {
  const double einheit = ist_speicher(g) ? GB : 1.0;
  const double klein = ist_speicher(g) ? 0.2 : g == GPU ? 2.0 : 1.0;
  if (werte.empty()) return {0.0, klein * einheit};
  double lo = werte.front() / einheit;
  double hi = lo;
  for (double v : werte) {
    lo = std::min(lo, v / einheit);
    hi = std::max(hi, v / einheit);
  }
  if (hi <= 0.0) return {0.0, klein * einheit};
  const double spanne = hi - lo;
  const double luft = spanne > std::fabs(hi) * 1e-06 ? spanne * 0.15 : std::max(std::fabs(hi) * 0.1, klein / 4.0);
  // The cap looks at the values before the air, so the air alone never lifts
  // a percentage axis above 100.
  const std::optional<double> deckel =
      !ist_speicher(g) && hi <= 100.0 ? std::optional<double>(100.0) : std::nullopt;
  lo = std::max(0.0, lo - luft);
  hi = deckel ? std::min(hi + luft, *deckel) : hi + luft;
  double schritt = std::max(schritt_rund((hi - lo) / 2.0), klein / 4.0);
  for (int versuch = 0; versuch < 12; ++versuch) {
    const double unten = std::floor(lo / schritt + 1e-09) * schritt;
    if (unten + 2.0 * schritt >= hi - 1e-09 * schritt) return {unten * einheit, (unten + 2.0 * schritt) * einheit};
    schritt = schritt_rund(schritt * 1.0001);
  }
  return {0.0, schritt_rund(hi / 2.0) * 2.0 * einheit};
}

std::string achse_text(int g, double x) {
  if (!ist_speicher(g) && std::fabs(x - std::nearbyint(x)) < 1e-09) return komma(std::nearbyint(x), 0) + " %";
  return wert_text(g, x);
}

std::string kennzahl(int g, std::optional<double> v) {
  if (v && !ist_speicher(g)) return prozent(*v);
  return wert_text(g, v);
}

}  // namespace intern

Graph graph(const Reihe& r, int g, int z) {
  Graph a;
  a.titel = std::string(NAMEN[g]) + ", " + ZEITRAUM_TEXT[z];
  const auto& werte = r.werte;
  const std::size_t n = werte.size();
  std::vector<double> vorhanden;
  for (const auto& w : werte) {
    if (w) vorhanden.push_back(*w);
  }
  a.leer = vorhanden.empty();
  const auto [unten, oben] = intern::achse_bereich(g, vorhanden);
  const double spanne = std::max(0.0, r.ende - r.beginn);
  const double breite = n == 0 ? 0.0 : spanne / static_cast<double>(n);

  for (std::size_t i = 0; i < n; ++i) {
    if (!werte[i]) {
      a.punkte.push_back(-1.0);
      a.texte.emplace_back();
      continue;
    }
    const double w = *werte[i];
    const double h = std::min(std::max((w - unten) / (oben - unten), 0.0), 1.0);
    const double px = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) * 1000.0 : 0.0;
    const double py = 100.0 - h * 100.0;
    const bool vorher = i > 0 && werte[i - 1];
    const bool nachher = i + 1 < n && werte[i + 1];
    anhaengen(a.pfad, std::string(vorher ? "L " : "M ") + eine_stelle(px) + " " + eine_stelle(py));
    // A lone point would draw nothing: it becomes a short dash.
    if (!vorher && !nachher) anhaengen(a.pfad, "L " + eine_stelle(px + 2.0) + " " + eine_stelle(py));
    a.punkte.push_back(h);
    const double zeit = i < r.zeiten.size() ? r.zeiten[i] : 0.0;
    if (r.lang) {
      const std::optional<double> sp = i < r.spitzen.size() && r.spitzen[i] ? r.spitzen[i] : werte[i];
      a.texte.push_back(intern::zeitmarke(zeit, spanne, breite, true) + " · Ø " + wert_text(g, w) + " · Spitze " +
                        wert_text(g, sp));
    } else {
      a.texte.push_back(uhrzeit(zeit, z == MINUTE) + " · " + wert_text(g, w));
    }
  }

  if (!a.leer) {
    if (r.lang) {
      a.zeit_links = intern::zeitmarke(r.beginn, spanne);
      a.zeit_mitte = intern::zeitmarke(r.beginn + spanne / 2.0, spanne);
    } else {
      a.zeit_links = z == MINUTE ? "vor 1 Minute" : z == STUNDE ? "vor 1 Stunde" : "vor 10 Minuten";
    }
    a.zeit_rechts = "jetzt";
  }
  if (r.lang && !a.leer) anhaengen(a.hinweis, "Die Linie zeigt den Durchschnitt je Abschnitt, die Spitze steht beim Drüberfahren.");
  if (r.luecke) anhaengen(a.hinweis, "Lücken: die Sprachnotizen waren aus.");

  a.achse_oben = intern::achse_text(g, oben);
  a.achse_mitte = intern::achse_text(g, (unten + oben) / 2.0);
  a.achse_unten = intern::achse_text(g, unten);
  a.mittel = intern::kennzahl(g, r.mittel);
  a.spitze = intern::kennzahl(g, r.spitze);
  if (r.leerlauf && r.diktat) {
    a.leerlauf = intern::kennzahl(g, r.leerlauf);
    a.diktat = intern::kennzahl(g, r.diktat);
  }
  return a;
}

}  // namespace quorvel::sprachnotizen::verbrauch
