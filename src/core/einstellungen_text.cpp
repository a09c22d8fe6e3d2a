#include "core/einstellungen.h"

#include <nlohmann/json.hpp>

#include "core/json_wert.h"

namespace quorvel::config {

std::string text_von(const Quelle& cfg, const std::string& key) { return json_wert::text_oder_leer(cfg.get(key, "")); }

std::string text_von(const Quelle& cfg, const std::string& key, const std::string& vorgabe) {
  std::string wert = text_von(cfg, key);
  return wert.empty() ? vorgabe : wert;
}

}  // namespace quorvel::config
