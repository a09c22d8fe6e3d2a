#include "app/engines/modell_pruefungen.h"

#include <algorithm>
#include <array>

#include "core/json_text.h"
#include "core/paths_shared.h"

namespace quorvel::app_engines {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 3> MODELLDATEIEN = {"model.bin", "config.json", "tokenizer.json"};
constexpr std::array<const char*, 3> BENCH_SCHLUESSEL = {"model_size", "backend", "beam_size"};

bool vorhanden(const fs::path& datei) {
  return fs::is_regular_file(datei) && fs::file_size(datei) > 0;
}

bool mit_vokabular(const fs::path& ordner) {
  for (const auto& eintrag : fs::directory_iterator(ordner)) {
    if (eintrag.path().filename().string().starts_with("vocabulary.") && vorhanden(eintrag.path())) return true;
  }
  return false;
}

std::vector<fs::path> kandidaten(const std::string& modell) {
  if (!modell.empty() && fs::is_directory(modell)) return {fs::path(modell)};
  std::string cache = modell;
  for (auto pos = cache.find('/'); pos != std::string::npos; pos = cache.find('/', pos + 2)) {
    cache.replace(pos, 1, "--");
  }
  const auto snapshots = paths::data_root() / "models" / ("models--" + cache) / "snapshots";
  std::vector<fs::path> ordner;
  if (!fs::is_directory(snapshots)) return ordner;
  for (const auto& eintrag : fs::directory_iterator(snapshots)) ordner.push_back(eintrag.path());
  return ordner;
}

}  // namespace

bool modelldateien_da(const fs::path& ordner) {
  return std::all_of(MODELLDATEIEN.begin(), MODELLDATEIEN.end(),
                     [&](const char* name) { return vorhanden(ordner / name); });
}

bool ct2_modell_da(const std::string& modell) {
  try {
    const auto ordner = kandidaten(modell);
    return std::any_of(ordner.begin(), ordner.end(),
                       [](const fs::path& o) { return modelldateien_da(o) && mit_vokabular(o); });
  } catch (const fs::filesystem_error&) {
    return false;
  }
}

void frueheres_cpu_modell_pruefen(const fs::path& ordner) {
  if (!modelldateien_da(ordner)) throw std::runtime_error("Vorheriges CPU-Modell nicht vollständig");
}

bool bench_veraltet(const nlohmann::ordered_json& patch) {
  return patch.is_object() && std::any_of(BENCH_SCHLUESSEL.begin(), BENCH_SCHLUESSEL.end(),
                                          [&](const char* key) { return patch.contains(key); });
}

bool gespeichert_weicht_ab(const nlohmann::ordered_json& erwartet, const nlohmann::ordered_json& gespeichert) {
  for (const auto& [key, wert] : erwartet.items()) {
    const auto it = gespeichert.is_object() ? gespeichert.find(key) : gespeichert.end();
    const nlohmann::ordered_json stand = it == gespeichert.end() ? nlohmann::ordered_json() : *it;
    if (!json_text::equal_ignoring_order(stand, wert)) return true;
  }
  return false;
}

void gespeichert_bestaetigen(const nlohmann::ordered_json& erwartet, const nlohmann::ordered_json& gespeichert) {
  if (gespeichert_weicht_ab(erwartet, gespeichert)) throw ModellstandFehler();
}

std::optional<AufraeumFlags> aufraeum_flags_neu(const config::Quelle& cfg, const AltlastBericht& bericht) {
  const auto entfernt_jetzt = cfg.get("asr_previous_files_removed", nullptr);
  const auto offen_jetzt = cfg.get("asr_cleanup_pending", nullptr);
  const AufraeumFlags neu{entfernt_jetzt == true || bericht.previous_files_removed, bericht.pending};
  if (entfernt_jetzt != neu.asr_previous_files_removed || offen_jetzt != neu.asr_cleanup_pending) return neu;
  return std::nullopt;
}

bool ausweg_fehlversuche(const std::optional<std::string>& ziel, const std::string& angeboten,
                         const std::function<int(const std::string& version)>& fehlversuche) {
  std::set<std::string> ziele;
  for (const auto& v : {ziel.value_or(""), angeboten}) {
    if (!v.empty()) ziele.insert(v);
  }
  return std::any_of(ziele.begin(), ziele.end(),
                     [&](const std::string& v) { return fehlversuche(v) >= FEHLVERSUCHE_BIS_AUSWEG; });
}

}  // namespace quorvel::app_engines
