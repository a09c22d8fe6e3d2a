#include <stdexcept>

#include "core/paths_shared.h"
#include "models/asr_integrity.h"
#include "models/downloader/fortschritt.h"
#include "models/model_manager/intern.h"

// The byte quote of a model download, before anything is fetched.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

struct Beschreibung {
  std::string ziel, stufe;
  models_catalog::DateiPin pin;
  std::string url;
};

std::vector<Beschreibung> beschreibungen(Lang lang, std::string_view profile, Rechenweg weg,
                                         const models_catalog::Eintrag& entry) {
  if (weg == Rechenweg::Gpu) {
    std::string ziel = ggml_local_path(lang, profile);
    std::string stufe = paths::ist_gemeinsam(ziel) ? paths::neben(ziel, STUFE) : ziel;
    return {{ziel, stufe, {entry.ggml_size, entry.ggml_sha256}, ggml_url(lang, profile)}};
  }
  fs::path ordner = ct2_local_path(lang, profile);
  std::vector<Beschreibung> liste;
  for (const auto& [name, pin] : _ct2_manifest(entry)) {
    std::string pfad = (ordner / name).string();
    liste.push_back({pfad, pfad, pin, _hub_url(entry, name)});
  }
  return liste;
}

}  // namespace

Plan _plan_summen(std::vector<PlanDatei> files) {
  Plan plan;
  for (const PlanDatei& datei : files) {
    plan.total += datei.total;
    plan.remaining += datei.remaining;
  }
  plan.disk = plan.remaining > 0 ? plan.remaining + downloader::PLATZ_RESERVE : 0;
  plan.files = std::move(files);
  return plan;
}

Plan download_plan(Lang lang, std::string_view backend, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (entry.engine == "qwen") throw std::invalid_argument("Qwen verwendet seine eigene Bereitstellung.");
  Rechenweg weg = _rechenweg(backend);
  std::vector<PlanDatei> files;
  for (const Beschreibung& b : beschreibungen(lang, profile, weg, entry)) {
    bool ready = asr_integrity::ready(b.ziel, b.pin.size, b.pin.sha256, _receipt_root());
    bool staged = paths::ist_gemeinsam(b.ziel) &&
                  asr_integrity::ready(b.stufe, b.pin.size, b.pin.sha256, _receipt_root());
    std::int64_t remaining = ready || staged ? 0 : b.pin.size - _partial_size(b.stufe, b.pin.size);
    files.push_back({b.ziel, b.stufe + ".part", b.url, b.pin.sha256, b.pin.size, remaining, ready});
  }
  return _plan_summen(std::move(files));
}

}  // namespace quorvel::model_manager
