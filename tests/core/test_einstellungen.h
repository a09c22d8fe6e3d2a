#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>

#include "core/einstellungen.h"

// A settings stand-in that counts saves and can be told to fail.
namespace quorvel::testing {

class TestEinstellungen : public config::Einstellungen {
 public:
  explicit TestEinstellungen(nlohmann::ordered_json start = nlohmann::ordered_json::object())
      : daten(std::move(start)) {}

  nlohmann::ordered_json get(const std::string& key, const nlohmann::ordered_json& vorgabe) const override {
    auto it = daten.find(key);
    return it == daten.end() ? vorgabe : *it;
  }
  void set(const std::string& key, const nlohmann::ordered_json& value) override { daten[key] = value; }
  std::error_code save() override {
    ++saves;
    if (save_scheitert) throw std::runtime_error("save failed");
    return {};
  }

  nlohmann::ordered_json daten;
  int saves = 0;
  bool save_scheitert = false;
};

}  // namespace quorvel::testing
