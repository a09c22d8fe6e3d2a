#include <algorithm>
#include <stdexcept>

#include "core/paths_shared.h"
#include "models/model_manager/intern.h"
#include "platform/known_folders.h"

// Where the pinned CPU model of a language lies and whether it is ready:
// its own folder, or the pinned commit in a model-hub cache, ready only by
// receipts.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

bool verwaltet(const models_catalog::Eintrag& entry) {
  return entry.engine != "qwen" && entry.ct2_files && !entry.ct2_files->empty();
}

std::optional<std::string> gesetzt(std::string_view name) {
  auto wert = platform::raw_environment_variable(name);
  if (!wert || wert->empty()) return std::nullopt;
  return wert;
}

// The models folder, then the caches the environment names, values as they
// stand.
std::vector<std::string> cache_wurzeln() {
  std::vector<std::string> wurzeln = {_models_root().string()};
  for (std::string_view name : {"HF_HUB_CACHE", "HUGGINGFACE_HUB_CACHE"}) {
    if (auto wert = gesetzt(name)) wurzeln.push_back(*wert);
  }
  if (auto home = gesetzt("HF_HOME")) {
    wurzeln.push_back((fs::path(*home) / "hub").string());
  } else {
    wurzeln.push_back((platform::home_folder() / ".cache" / "huggingface" / "hub").string());
  }
  return wurzeln;
}

}  // namespace

std::string _hub_ordner(std::string_view repo) {
  std::string name = "models--";
  for (char c : repo) c == '/' ? name += "--" : name += c;
  return name;
}

Manifest _ct2_manifest(const models_catalog::Eintrag& entry) { return entry.ct2_files.value_or(Manifest{}); }

fs::path _ct2_eigener_ordner(const models_catalog::Eintrag& entry) {
  return paths::unter(paths::data_root(), entry.ct2_rel.value_or(""));
}

std::vector<std::string> _ct2_candidates(const models_catalog::Eintrag& entry) {
  std::string schluessel = _hub_ordner(entry.ct2_repo.value_or(""));
  std::vector<std::string> kandidaten = {_ct2_eigener_ordner(entry).string()};
  for (const std::string& wurzel : cache_wurzeln()) {
    std::string ordner = (fs::path(wurzel) / schluessel / "snapshots" / entry.ct2_revision.value_or("")).string();
    if (std::find(kandidaten.begin(), kandidaten.end(), ordner) == kandidaten.end()) kandidaten.push_back(ordner);
  }
  return kandidaten;
}

std::string ct2_repo(Lang lang, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (!entry.ct2_repo) throw std::out_of_range("ct2_repo");
  return *entry.ct2_repo;
}

std::string ct2_local_path(Lang lang, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (!verwaltet(entry)) throw std::invalid_argument("Dieses Modell verwendet keine verwalteten CT2-Dateien.");
  for (const std::string& kandidat : _ct2_candidates(entry)) {
    if (_ct2_ready(kandidat, entry)) return kandidat;
  }
  return _ct2_eigener_ordner(entry).string();
}

bool is_ct2_available(Lang lang, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (!verwaltet(entry)) return false;
  return _ct2_ready(ct2_local_path(lang, profile), entry);
}

}  // namespace quorvel::model_manager
