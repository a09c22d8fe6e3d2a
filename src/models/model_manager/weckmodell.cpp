#include "core/paths_shared.h"
#include "models/asr_integrity.h"
#include "models/model_manager/intern.h"
#include "models/model_manager/koordination.h"

// The small wake model, fetched on an explicit click and found through its
// receipt; the same road as the speech models, but only the own folder.
namespace quorvel::model_manager {

namespace {

const models_catalog::Eintrag& weck_eintrag() { return models_catalog::katalog().WECKMODELL; }

}  // namespace

std::string weckmodell_pfad() { return paths::unter(paths::data_root(), weck_eintrag().ggml_rel).string(); }

bool ist_weckmodell_da() {
  const models_catalog::Eintrag& entry = weck_eintrag();
  return asr_integrity::ready(weckmodell_pfad(), entry.ggml_size, entry.ggml_sha256, _receipt_root());
}

std::string ensure_weckmodell(const downloader::Progress& progress, const Laden& laden) {
  const models_catalog::Eintrag& entry = weck_eintrag();
  if (!entry.license_verified) {
    throw downloader::DownloadError("Das kleine Hörmodell ist nicht als lizenzgeprüft freigegeben.");
  }
  const Laden& holen = laden ? laden : Laden(downloader::download);
  std::string ziel = weckmodell_pfad();
  std::int64_t groesse = entry.ggml_size;
  _thread_download scope(ziel, progress);
  if (asr_integrity::verify(ziel, groesse, entry.ggml_sha256, _receipt_root())) {
    if (progress) progress.report(groesse, groesse);
    return ziel;
  }
  asr_integrity::process_lock sperre(ziel, _fanout(ziel, progress), _lock_optionen());
  const downloader::Progress& report = sperre.report();
  if (asr_integrity::verify(ziel, groesse, entry.ggml_sha256, _receipt_root(), report)) {
    report.report(groesse, groesse);
    return ziel;
  }
  asr_integrity::phase(report, "download");
  holen(entry.ggml_url.value_or(""), ziel, _optionen(entry.ggml_sha256, groesse, report));
  _quittung_nach_download(ziel, groesse, entry.ggml_sha256);
  _require_ggml(ziel, entry, report);
  return ziel;
}

}  // namespace quorvel::model_manager
