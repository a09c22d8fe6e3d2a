#include "app/diktat/ausgabeweg.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/config_ausgabeweg.h"
#include "core/config_defaults.h"

namespace quorvel::diktat {

std::string ausgabeweg(const config::Quelle& conf) noexcept {
  try {
    return config::ausgabeweg_von(conf);
  } catch (...) {
    return config::VORGABE_AUSGABEWEG;
  }
}

std::string injektor_weg(const config::Quelle& conf) noexcept {
  return ausgabeweg(conf) == "tippen" ? "type" : "paste";
}

std::string stream_vorgabe() noexcept {
  try {
    const auto& vorgaben = config::DEFAULTS();
    const auto it = vorgaben.find("stream_inject");
    if (it != vorgaben.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  } catch (...) {
  }
  return "auto";
}

bool fliessend_ein_stueck(double duration, int vorgerechnet) {
  if (std::isnan(duration)) throw std::invalid_argument("recording length is not a number");
  return vorgerechnet == 0 && duration < ABSCHNITTS_PFLICHT_S;
}

}  // namespace quorvel::diktat
