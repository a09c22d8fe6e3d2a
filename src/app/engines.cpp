#include "app/engines.h"

#include <nlohmann/json.hpp>

#include "app/nachbarn.h"

namespace quorvel::start {

bool rechnet_ohne_temperatur(std::string_view engine_typname) noexcept {
  return engine_typname == "ParakeetEngine" || engine_typname == "QwenEngine";
}

std::pair<std::string, std::string> parakeet_pfade() noexcept {
  try {
    auto& p = nachbarn::alle().parakeet;
    std::string modell = p.modell_dir();
    return {modell, p.laufzeit_dir()};
  } catch (...) {
    return {"", ""};
  }
}

bool parakeet_paket_da(const config::Quelle& cfg) {
  auto backend = cfg.get("backend", "");
  if (!backend.is_string() || backend.get<std::string>() != "parakeet") return false;
  if (cfg.get("parakeet_bestaetigt", false) != true) return false;
  try {
    return nachbarn::alle().parakeet.ist_bereit();
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::start
