#pragma once

#include "notes/verbrauch/verlauf.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The usage graph of one quantity over one period, ready for a 1000 × 100
// drawing box: the path, a height and hover text per point, round axis
// labels, time labels, key figures, title and hints.
namespace quorvel::sprachnotizen::verbrauch {

struct Graph {
  std::string titel;
  std::string pfad;
  std::vector<double> punkte;  // 0.0 axis bottom .. 1.0 top; -1.0 a gap
  std::vector<std::string> texte;
  std::string achse_oben;
  std::string achse_mitte;
  std::string achse_unten;
  std::string zeit_links;
  std::string zeit_mitte;
  std::string zeit_rechts;
  std::string mittel{FEHLT};
  std::string spitze{FEHLT};
  std::string leerlauf;
  std::string diktat;
  std::string hinweis;
  bool leer = true;
};

// `r` is the series of quantity `g` over period `z` (Verlauf::reihe, taken
// under the owner's lock); everything here runs without it.
Graph graph(const Reihe& r, int g, int z);

namespace intern {
// Bottom and top of the axis, two equal round steps apart, 0 <= unten < oben.
std::pair<double, double> achse_bereich(int g, const std::vector<double>& werte);
// The smallest of 1, 2, 2.5 or 5 times a power of ten at or above x.
double schritt_rund(double x);
std::string achse_text(int g, double x);
std::string kennzahl(int g, std::optional<double> v);
}  // namespace intern

}  // namespace quorvel::sprachnotizen::verbrauch
