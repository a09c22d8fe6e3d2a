#include "update/update_bericht.h"

#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

namespace quorvel::update_bericht {

int fehlversuche(const config::Config& cfg, const std::string& ziel) noexcept {
  try {
    const nlohmann::ordered_json satz = cfg.get(FEHLVERSUCHE, nlohmann::ordered_json());
    if (ziel.empty() || !satz.is_object() || !satz.contains("ziel") || !satz["ziel"].is_string() ||
        satz["ziel"].get<std::string>() != ziel) {
      return 0;
    }
    const nlohmann::ordered_json anzahl = satz.value("anzahl", nlohmann::ordered_json(0));
    // Only a whole number counts; anything else is an unreadable record.
    if (!anzahl.is_number_integer()) return 0;
    return static_cast<int>(std::clamp<long long>(anzahl.get<long long>(), 0, INT_MAX));
  } catch (...) {
    return 0;
  }
}

}  // namespace quorvel::update_bericht
