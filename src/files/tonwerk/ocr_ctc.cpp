#include "files/tonwerk/ocr_ctc.h"

#include <stdexcept>

namespace quorvel::tonwerk::ocr {

std::pair<std::string, double> ctc_entschluesseln(std::span<const float> wahrsch, std::size_t schritte,
                                                  std::size_t klassen, const std::vector<std::string>& zeichen) {
  if (schritte == 0 || klassen == 0) return {"", 0.0};
  if (wahrsch.size() < schritte * klassen) throw std::invalid_argument("zu wenige Werte");
  std::string text;
  double summe = 0.0;
  std::size_t zahl = 0;
  std::ptrdiff_t vorher = -1;
  for (std::size_t t = 0; t < schritte; ++t) {
    const float* z = wahrsch.data() + t * klassen;
    std::size_t k = 0;
    for (std::size_t c = 1; c < klassen; ++c)
      if (z[c] > z[k]) k = c;
    if (k != 0 && static_cast<std::ptrdiff_t>(k) != vorher && k < zeichen.size()) {
      text += zeichen[k];
      summe += static_cast<double>(z[k]);
      ++zahl;
    }
    vorher = static_cast<std::ptrdiff_t>(k);
  }
  return {text, zahl ? summe / static_cast<double>(zahl) : 0.0};
}

std::vector<std::string> zeichen_liste(const std::string& w) {
  std::vector<std::string> aus{"<leer>"};
  std::string stueck;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] == '\r' || w[i] == '\n') {
      aus.push_back(stueck);
      stueck.clear();
      if (w[i] == '\r' && i + 1 < w.size() && w[i + 1] == '\n') ++i;
    } else {
      stueck += w[i];
    }
  }
  if (!stueck.empty()) aus.push_back(stueck);
  aus.push_back(" ");
  return aus;
}

}  // namespace quorvel::tonwerk::ocr
