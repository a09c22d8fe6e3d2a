#include "sessions/sitzung_ki/sitzung_ki.h"

#include <cmath>
#include <cstdio>

namespace quorvel::sitzung_ki {

std::string marke(double sekunden) {
  long long s = std::isfinite(sekunden) ? static_cast<long long>(std::trunc(sekunden)) : 0;
  if (s < 0) s = 0;
  char puffer[48];
  std::snprintf(puffer, sizeof puffer, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return puffer;
}

}  // namespace quorvel::sitzung_ki
