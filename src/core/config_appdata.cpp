#include "core/config_appdata.h"

#include <mutex>
#include <optional>

#include "core/branding.h"
#include "core/file_ops.h"
#include "core/paths.h"

namespace quorvel::config {
namespace {

// The folder name the product used before it was renamed.
constexpr const char* FRUEHERER_ORDNERNAME = "Orvanto";

std::mutex pfad_mutex;
std::optional<std::filesystem::path> config_pfad;

}  // namespace

std::filesystem::path appdata_dir() {
  return paths::nutzerordner("APPDATA", branding::APP_NAME, orvanto_migrieren);
}

void orvanto_migrieren(const std::string& ziel) {
  std::filesystem::path neu(ziel);
  std::filesystem::path alt = neu.parent_path() / FRUEHERER_ORDNERNAME;
  std::error_code ec;
  if (!std::filesystem::is_directory(alt, ec) || std::filesystem::exists(neu, ec) || ec) return;
  // A failed move leaves the old folder alone; the caller then starts empty.
  (void)file_ops::rename_no_replace(alt, neu);
}

std::filesystem::path CONFIG_PATH() {
  std::lock_guard lock(pfad_mutex);
  if (!config_pfad) config_pfad = appdata_dir() / "config.json";
  return *config_pfad;
}

void config_path_neu_bestimmen() {
  std::lock_guard lock(pfad_mutex);
  config_pfad = appdata_dir() / "config.json";
}

}  // namespace quorvel::config
