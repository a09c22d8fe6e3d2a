#pragma once

#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/einstellungen.h"

namespace quorvel::testing {

// Settings held in one JSON object; `set` counts its calls.
class EinstellungenImSpeicher final : public config::Einstellungen {
 public:
  nlohmann::ordered_json objekt = nlohmann::ordered_json::object();
  int sets = 0;

  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override {
    const auto it = objekt.find(key);
    return it == objekt.end() ? vorgabe : *it;
  }
  void set(const std::string& key, const nlohmann::ordered_json& value) override {
    objekt[key] = value;
    ++sets;
  }
  std::error_code save() override { return {}; }
};

}  // namespace quorvel::testing
