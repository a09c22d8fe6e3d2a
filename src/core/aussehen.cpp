#include "core/aussehen.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quorvel::aussehen {

bool ist_neuinstallation(const nlohmann::ordered_json& roh,
                         std::span<const char* const> geraete_schluessel) {
  if (!roh.is_object()) return true;
  for (auto it = roh.begin(); it != roh.end(); ++it) {
    bool geraet = std::any_of(geraete_schluessel.begin(), geraete_schluessel.end(),
                              [&](const char* k) { return it.key() == k; });
    if (!geraet) return false;
  }
  return true;
}

std::string bewegung_aus_datei(const nlohmann::ordered_json& roh, bool neu) {
  auto wert = [&](const char* key) {
    return roh.is_object() && roh.contains(key) ? roh[key] : nlohmann::ordered_json();
  };
  const nlohmann::ordered_json stufe = wert("bewegung");
  const nlohmann::ordered_json reduziert = wert("reduced_motion");
  const bool an = reduziert.is_boolean() && reduziert.get<bool>();
  const bool aus = reduziert.is_boolean() && !reduziert.get<bool>();
  if (stufe == "voll" || stufe == "ruhig" || stufe == "aus") {
    if (an && stufe != "aus") return "aus";
    if (aus && stufe == "aus") return "voll";
    return stufe.get<std::string>();
  }
  if (neu) return "ruhig";
  return an ? "aus" : "voll";
}

std::string normalisiere_theme(const nlohmann::ordered_json&) { return "dark"; }

}  // namespace quorvel::aussehen
