#include "core/config_abgeleitet.h"

#include <fnmatch.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/config_defaults.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/paths.h"

namespace quorvel::config {
namespace {

constexpr std::array<const char*, 4> EHRENWAND_ALTLAST = {
    "ehrenwand.json", "ehrenwand-*.json", "ehrenwand.json.*.tmp", "ehrenwand-*.json.*.tmp"};

int leerlauf_aus(const Quelle* cfg) {
  constexpr int VORGABE = 10;
  if (cfg == nullptr) return VORGABE;
  std::optional<long long> minuten;
  try {
    minuten = json_wert::als_ganzzahl(cfg->get("idle_unload_min", DEFAULTS()["idle_unload_min"]));
  } catch (const std::exception&) {
  }
  long long wert = minuten.value_or(VORGABE);
  return wert > 0 ? static_cast<int>(std::min<long long>(wert, INT32_MAX)) : 0;
}

int wirksam(const Quelle* cfg) {
  nlohmann::ordered_json warm;
  try {
    if (cfg != nullptr) warm = cfg->get("modell_warmhalten", nullptr);
  } catch (const std::exception&) {
  }
  if (warm.is_boolean() && warm.get<bool>()) return 0;
  return leerlauf_aus(cfg);
}

nlohmann::ordered_json datei_lesen(const std::filesystem::path& pfad) {
  std::string text;
  if (auto ec = file_ops::read(pfad, text)) {
    throw std::filesystem::filesystem_error("settings file cannot be read", pfad, ec);
  }
  return json_text::parse(text, {.allow_nonfinite = true});
}

}  // namespace

bool ist_geraeteschluessel(const std::string& key) {
  for (const char* k : ASR_DEVICE_KEYS) {
    if (key == k) return true;
  }
  return false;
}

int wirksame_leerlauf_minuten(const Quelle& cfg) { return wirksam(&cfg); }

int wirksame_leerlauf_minuten(const nlohmann::ordered_json& cfg) {
  if (!cfg.is_object()) return wirksam(nullptr);
  ObjektQuelle quelle(cfg);
  return wirksam(&quelle);
}

int leerlauf_minuten_modellstufe(const Quelle& cfg) { return leerlauf_aus(&cfg); }

int leerlauf_minuten_modellstufe(const nlohmann::ordered_json& cfg) {
  if (!cfg.is_object()) return leerlauf_aus(nullptr);
  ObjektQuelle quelle(cfg);
  return leerlauf_aus(&quelle);
}

std::filesystem::path asr_device_path() {
  return paths::nutzerordner("LOCALAPPDATA", branding::APP_NAME) / "asr-device.json";
}

nlohmann::ordered_json saved_asr_config() {
  nlohmann::ordered_json stand = datei_lesen(CONFIG_PATH());
  std::filesystem::path geraet = asr_device_path();
  if (!std::filesystem::exists(geraet)) return stand;
  nlohmann::ordered_json geraetestand = datei_lesen(geraet);
  if (!geraetestand.is_object()) return stand;
  for (const char* key : ASR_DEVICE_KEYS) {
    if (geraetestand.contains(key)) stand[key] = geraetestand[key];
  }
  return stand;
}

int ehrenwand_altlast_wegraeumen() {
  int entfernt = 0;
  try {
    std::filesystem::path ordner = CONFIG_PATH().parent_path();
    for (const char* muster : EHRENWAND_ALTLAST) {
      for (const auto& eintrag : std::filesystem::directory_iterator(ordner)) {
        std::string name = eintrag.path().filename().string();
        if (::fnmatch(muster, name.c_str(), 0) != 0) continue;
        std::error_code ec;
        if (!eintrag.is_regular_file(ec) || ec) continue;
        // A file held by a virus scanner is skipped; the next start tries again.
        if (!file_ops::remove(eintrag.path())) ++entfernt;
      }
    }
  } catch (const std::exception&) {
  }
  return entfernt;
}

}  // namespace quorvel::config
