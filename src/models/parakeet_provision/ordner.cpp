#include <onnxruntime_c_api.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "core/paths.h"
#include "core/paths_shared.h"
#include "dictation/engines/parakeet/dateien.h"
#include "dictation/engines/parakeet/konstanten.h"
#include "models/asr_integrity.h"
#include "models/models_catalog.h"
#include "models/parakeet_provision/intern.h"
#include "models/parakeet_provision/parakeet_provision.h"

namespace quorvel::parakeet_provision {

namespace {

std::mutex probe_mutex;
std::function<bool(const std::string&)> probe_seam;

std::string ordner_fuer(std::string_view umgebung, std::string_view rel, const paths::Da& da) {
  std::string fest = _umgebung(umgebung);
  if (!fest.empty()) return fest;
  return paths::waehle(_eigener(rel).string(), paths::gemeinsam_fuer(rel), da);
}

}  // namespace

std::string _umgebung(std::string_view name) {
  const char* wert = std::getenv(std::string(name).c_str());
  std::string text = wert ? wert : "";
  auto anfang = text.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string::npos) return "";
  return text.substr(anfang, text.find_last_not_of(" \t\r\n\f\v") - anfang + 1);
}

std::vector<std::string> pflicht_modell() { return {parakeet::MODELL_DATEIEN.begin(), parakeet::MODELL_DATEIEN.end()}; }

std::vector<std::string> pflicht_laufzeit() { return {PFLICHT_LAUFZEIT.begin(), PFLICHT_LAUFZEIT.end()}; }

std::recursive_mutex& SPERRE() {
  static std::recursive_mutex sperre;
  return sperre;
}

// The native part of the runtime package is bound to the C API generation
// this build links, so a build for another one asks for another archive.
std::string laufzeit_asset() {
  std::string muster(models_catalog::PARAKEET_LAUFZEIT_ASSET);
  const std::string platzhalter = "{tag}";
  return muster.replace(muster.find(platzhalter), platzhalter.size(), "ort1" + std::to_string(ORT_API_VERSION));
}

fs::path _eigener(std::string_view rel) { return paths::unter(paths::data_root(), rel); }

bool _modell_da(const std::string& ordner) { return _nicht_leer(ordner, {std::string(parakeet::MODELL_DATEIEN[0])}); }

bool _laufzeit_da(const std::string& ordner) { return _nicht_leer(ordner, {std::string(PFLICHT_LAUFZEIT[0])}); }

std::string modell_dir() { return ordner_fuer(UMGEBUNG_MODELL, MODELL_REL, _modell_da); }

std::string laufzeit_dir() { return ordner_fuer(UMGEBUNG_LAUFZEIT, LAUFZEIT_REL, _laufzeit_da); }

void set_laufzeit_probe(std::function<bool(const std::string&)> probe) {
  std::lock_guard lock(probe_mutex);
  probe_seam = std::move(probe);
}

bool _laufzeit_laedt(const std::string& ordner) {
  std::function<bool(const std::string&)> probe;
  {
    std::lock_guard lock(probe_mutex);
    probe = probe_seam;
  }
  return probe ? probe(ordner) : parakeet::laufzeit_da(ordner);
}

struct Anteil::Stand {
  downloader::Progress progress;
  std::int64_t gesamt = 0;
  std::int64_t erledigt = 0;
  std::int64_t hoechst = 0;
};

Anteil::Anteil(downloader::Progress progress, std::int64_t gesamt) : stand_(std::make_shared<Stand>()) {
  stand_->progress = std::move(progress);
  stand_->gesamt = std::max<std::int64_t>(0, gesamt);
}

downloader::Progress Anteil::fuer(std::int64_t groesse) {
  downloader::Progress melden;
  melden.report = [s = stand_, groesse, vorher = stand_->erledigt](std::int64_t done, std::int64_t total) {
    if (!s->progress) return;
    std::int64_t gesamt = s->gesamt;
    if (gesamt == 0) gesamt = vorher + (total != 0 ? total : groesse);
    std::int64_t stand = std::max(s->hoechst, vorher + done);
    if (gesamt != 0) stand = std::min(stand, gesamt);
    s->hoechst = stand;
    s->progress.report(stand, gesamt);
  };
  return asr_integrity::relay_phase(stand_->progress, std::move(melden));
}

void Anteil::fertig(std::int64_t groesse) { stand_->erledigt += std::max<std::int64_t>(0, groesse); }

}  // namespace quorvel::parakeet_provision
