#include <algorithm>
#include <stdexcept>

#include "core/file_ops.h"
#include "models/asr_integrity.h"
#include "models/model_manager/hub_client.h"
#include "models/model_manager/intern.h"

// The older CPU models of the legacy profile, kept in a model-hub cache.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view KERN[] = {"model.bin", "config.json", "tokenizer.json"};
const std::vector<std::string> ERLAUBT = {"config.json", "preprocessor_config.json", "model.bin", "tokenizer.json",
                                          "vocabulary.*", "README.md", "LICENSE*", "NOTICE*"};


// The hub client's bar: never drawn, every advance a sign of life.
class Activity : public hub::Balken {
 public:
  Activity(std::int64_t total, const downloader::Progress& progress) : Balken(total, true), progress_(progress) {}
  void update(std::int64_t n = 1) override {
    if (progress_) progress_.report(0, 0);
    Balken::update(n);
  }

 private:
  const downloader::Progress& progress_;
};

const models_catalog::CpuPin& pin_von(const std::string& repo) {
  const auto& tafel = models_catalog::katalog().LEGACY_CT2_ARTIFACTS;
  auto it = std::find_if(tafel.begin(), tafel.end(), [&](const auto& p) { return p.first == repo; });
  if (it == tafel.end() || !_hex(it->second.revision, 40)) {
    throw std::invalid_argument("Missing pinned legacy model revision");
  }
  if (it->second.files.empty()) throw std::invalid_argument("Missing pinned legacy model files");
  for (const auto& [name, datei] : it->second.files) {
    if (!_schlichter_name(name) || datei.size <= 0 || !_hex(datei.sha256, 64)) {
      throw std::invalid_argument("Invalid pinned legacy model file");
    }
  }
  return it->second;
}

// The commit `refs/main` records, when it is one; anything else is ignored.
std::optional<std::string> ref_main(const fs::path& repo_ordner) {
  std::string text;
  if (file_ops::read(repo_ordner / "refs" / "main", text)) return std::nullopt;
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  auto leer = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), leer));
  text.erase(std::find_if_not(text.rbegin(), text.rend(), leer).base(), text.end());
  if (!_hex(text, 40)) return std::nullopt;
  return text;
}

bool brauchbar(const fs::path& ordner) {
  return std::all_of(std::begin(KERN), std::end(KERN), [&](std::string_view name) {
    std::error_code ec;
    fs::path pfad = ordner / name;
    return fs::is_regular_file(pfad, ec) && fs::file_size(pfad, ec) > 0 && !ec;
  });
}

bool gepinnt_gueltig(const fs::path& ordner, const models_catalog::CpuPin& pin) {
  return std::all_of(pin.files.begin(), pin.files.end(), [&](const auto& datei) {
    return asr_integrity::verify(ordner / datei.first, datei.second.size, datei.second.sha256, _receipt_root());
  });
}

}  // namespace

std::string ensure_legacy_ct2(Lang lang, const downloader::Progress& progress) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, models_catalog::PROFIL_LEGACY);
  if (entry.ct2_files && !entry.ct2_files->empty()) return ensure_ct2(lang, progress, models_catalog::PROFIL_LEGACY);
  return ensure_legacy_ct2_repo(entry.ct2_repo.value_or(""), std::nullopt, progress);
}

std::string ensure_legacy_ct2_repo(const std::string& repo, const std::optional<std::string>& cache_root,
                                   const downloader::Progress& progress) {
  const models_catalog::CpuPin& pin = pin_von(repo);
  std::string cache = cache_root ? *cache_root : _models_root().string();
  fs::path repo_ordner = fs::path(cache) / _hub_ordner(repo);
  std::string commit = ref_main(repo_ordner).value_or(pin.revision);
  bool historical = commit != pin.revision;
  bool retained = historical && brauchbar(repo_ordner / "snapshots" / commit);
  std::vector<std::string> muster = ERLAUBT;
  if (!historical) {
    muster.clear();
    for (const auto& [name, datei] : pin.files) muster.push_back(name);
  }
  asr_integrity::phase(progress, "download");
  if (progress) progress.report(0, 0);
  hub::BalkenArt art = [&progress](std::int64_t total) { return std::make_unique<Activity>(total, progress); };
  fs::path ordner = hub::snapshot_download({repo, commit, cache, muster, art, retained});
  bool gueltig = false;
  if (historical) {
    gueltig = brauchbar(ordner);
  } else {
    asr_integrity::phase(progress, "verifying");
    gueltig = gepinnt_gueltig(ordner, pin);
  }
  if (!gueltig) {
    throw downloader::DownloadError("Das vorherige CPU-Modell ist unvollständig oder beschädigt.",
                                    downloader::GRUND_BESCHAEDIGT);
  }
  if (progress) progress.report(0, 0);
  return ordner.string();
}

}  // namespace quorvel::model_manager
