#include "core/asr_policy.h"

#include <mutex>
#include <nlohmann/json.hpp>

namespace quorvel::asr_policy {
namespace {

std::mutex key_mutex;
MeasurementKey measurement_key;

}  // namespace

void reset_measurements(nlohmann::ordered_json& target) {
  for (const char* key : MEASUREMENTS) {
    const std::string k = key;
    const bool text = k == "perf_klasse" || k == "bench_status" || k == "modellstufe_mess_status";
    target[key] = text ? nlohmann::ordered_json("") : nlohmann::ordered_json(0.0);
  }
}

void set_measurement_key(MeasurementKey key) {
  std::lock_guard lock(key_mutex);
  measurement_key = std::move(key);
}

void initialize(const nlohmann::ordered_json& raw, nlohmann::ordered_json& merged) {
  if (raw.is_object() && !raw.empty() && !raw.contains("asr_profile")) merged["asr_profile"] = "legacy";
  const auto& profil = merged["asr_profile"];
  if (profil != "full_v3" && profil != "legacy") merged["asr_profile"] = "legacy";
  auto offen = merged.find("asr_activation_pending");
  if (offen != merged.end() && offen->is_object() && !offen->empty()) {
    const nlohmann::ordered_json vorher = *offen;
    for (const char* key : SNAPSHOT_KEYS) {
      if (vorher.contains(key)) merged[key] = vorher[key];
    }
    merged["asr_activation_pending"] = nlohmann::ordered_json::object();
  }
  MeasurementKey schluessel;
  {
    std::lock_guard lock(key_mutex);
    schluessel = measurement_key;
  }
  if (merged["asr_profile"] != "full_v3" || !schluessel) return;
  auto gespeichert = merged.find("asr_measurement_key");
  nlohmann::ordered_json stand = gespeichert == merged.end() ? nlohmann::ordered_json() : *gespeichert;
  if (stand == schluessel(merged)) return;
  reset_measurements(merged);
}

}  // namespace quorvel::asr_policy
