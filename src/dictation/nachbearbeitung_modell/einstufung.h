#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "dictation/nachbearbeitung_modell/stufen.h"

// Where this machine belongs on the ladder, and why.
namespace quorvel::nachbearbeitung_modell {

struct Einstufung {
  const Sprosse* sprosse = &SPROSSEN.front();  // the highest rung the machine carries
  std::vector<std::string> gruende = {};
  std::string fehlt_fuer_hoeher = {};
  std::string warnung = {};
  double gemm = 0.0;
  bool gemessen = false;
  int wahl_bis = 1;  // the highest rung the user may choose; 0 counts as the carried one

  std::string grund() const { return gruende.empty() ? std::string() : gruende.front(); }
};

// The highest rung number the user may choose; 1 without a rating.
inline int hoechste_wahl_nummer(const Einstufung* einst) {
  if (einst == nullptr) return 1;
  const int getragen = einst->sprosse->nummer;
  return einst->wahl_bis == 0 ? getragen : std::max(getragen, einst->wahl_bis);
}

}  // namespace quorvel::nachbearbeitung_modell
