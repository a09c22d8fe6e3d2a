#include "notes/verbrauch/texte.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "notes/verbrauch/werte.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

double begrenzt(double p) { return std::min(std::max(p, 0.0), 100.0); }

}  // namespace

std::string komma(double x, int stellen) {
  // to_chars rounds the exact binary value and sends exact ties to even,
  // which printf-style rounding of a decimal detour would not guarantee.
  char puffer[400];
  auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, x, std::chars_format::fixed, std::max(stellen, 0));
  if (fehler != std::errc{}) return std::string(FEHLT);
  std::string text(puffer, ende);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string speicher(double b) { return komma(std::max(0.0, b) / GB, 2) + " GB"; }

std::string prozent(double p) {
  double w = begrenzt(p);
  if (w < 0.05) return "0 %";
  if (w < 9.95) return komma(w, 1) + " %";
  return komma(std::nearbyint(w), 0) + " %";
}

std::string prozent_ganz(double p) { return komma(std::nearbyint(begrenzt(p)), 0) + " %"; }

}  // namespace quorvel::sprachnotizen::verbrauch
