#include "files/sprecher/trennung.h"

#include <nlohmann/json.hpp>

#include "core/gerundet.h"

namespace quorvel::sprecher::trennung {

nlohmann::ordered_json Ergebnis::als_liste() const {
  nlohmann::ordered_json aus = nlohmann::ordered_json::array();
  for (const Segment& s : segmente)
    aus.push_back(nlohmann::ordered_json::array({zahl::gerundet(s.start, 3), zahl::gerundet(s.ende, 3), s.sprecher}));
  return aus;
}

}  // namespace quorvel::sprecher::trennung
