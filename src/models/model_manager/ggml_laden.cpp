#include <algorithm>
#include <optional>
#include <system_error>
#include <vector>

#include "core/file_ops.h"
#include "core/paths_shared.h"
#include "models/asr_integrity.h"
#include "models/downloader/download.h"
#include "models/downloader/intern.h"
#include "models/model_manager/intern.h"
#include "models/model_manager/koordination.h"
#include "models/qwen_provision.h"

// The GGML model file of one language, fetched on demand and verified once
// per user.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view STILLSTAND_GGML = "Ein früherer Ladevorgang blockiert noch. Bitte den Vorgang neu starten.";

bool ist_schreibgrund(const downloader::DownloadError& e) {
  for (std::string_view grund : SCHREIBGRUENDE) {
    if (e.grund == grund) return true;
  }
  return false;
}

void fertig_melden(const downloader::Progress& progress, std::int64_t groesse) {
  if (progress) progress.report(groesse, groesse);
}

// Returns the path when another thread or process finished the file
// meanwhile, or a present copy verifies; reads each path at most once.
std::optional<std::string> vorhandene_kopie(Lang lang, std::string_view profile, const std::string& dest,
                                            const models_catalog::Eintrag& entry,
                                            const downloader::Progress& progress) {
  std::string fertig = ggml_local_path(lang, profile);
  if (_ggml_ready(fertig, entry)) {
    std::error_code ec;
    auto groesse = static_cast<std::int64_t>(fs::file_size(fertig, ec));
    fertig_melden(progress, ec ? entry.ggml_size : groesse);
    return fertig;
  }
  std::vector<std::string> kandidaten =
      _eindeutig({fertig, _eigener_ggml_pfad(lang, profile), paths::gemeinsam_fuer(entry.ggml_rel)});
  for (const std::string& kandidat : kandidaten) {
    if (asr_integrity::verify(kandidat, entry.ggml_size, entry.ggml_sha256, _receipt_root(), _fanout(dest, progress))) {
      fertig_melden(progress, entry.ggml_size);
      return kandidat;
    }
  }
  return std::nullopt;
}

std::string unter_prozesssperre(Lang lang, std::string_view profile, const std::string& dest,
                                const models_catalog::Eintrag& entry, const downloader::Progress& progress) {
  asr_integrity::process_lock sperre(dest, _fanout(dest, progress), _lock_optionen());
  const downloader::Progress& report = sperre.report();
  std::string fertig = ggml_local_path(lang, profile);
  if (asr_integrity::verify(fertig, entry.ggml_size, entry.ggml_sha256, _receipt_root(), report)) {
    report.report(entry.ggml_size, entry.ggml_size);
    return fertig;
  }
  std::string result = _laden(lang, dest, entry, report, profile);
  _require_ggml(result, entry, report);
  return result;
}

// The shared folder refused a write: the own folder takes over, by a rename
// of a neighbour file that was already complete, else by a new download.
std::string im_eigenen_ordner(Lang lang, std::string_view profile, const std::string& dest,
                              const models_catalog::Eintrag& entry, const downloader::Progress& progress) {
  std::string eigen = _eigener_ggml_pfad(lang, profile);
  asr_integrity::process_lock sperre(eigen, _fanout(dest, progress), _lock_optionen());
  const downloader::Progress& report = sperre.report();
  if (_umziehen(paths::neben(dest, STUFE), eigen, entry.ggml_size)) {
    _require_ggml(eigen, entry, report);
    return eigen;
  }
  std::string result = _laden(lang, eigen, entry, report, profile);
  _require_ggml(result, entry, report);
  return result;
}

}  // namespace

std::string ensure_ggml(Lang lang, const downloader::Progress& progress, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (!entry.license_verified) {
    throw downloader::DownloadError("Modell für '" + std::string(lang.value_or("None")) +
                                    "' ist nicht als lizenzgeprüft freigegeben.");
  }
  if (entry.engine == "qwen") return _ensure_qwen(progress);
  std::string dest = ggml_local_path(lang, profile);
  _thread_download scope(dest, progress, STILLSTAND_GGML);
  try {
    if (auto kopie = vorhandene_kopie(lang, profile, dest, entry, progress)) return *kopie;
    return unter_prozesssperre(lang, profile, dest, entry, progress);
  } catch (const downloader::DownloadError& e) {
    if (!ist_schreibgrund(e) || !paths::ist_gemeinsam(dest)) throw;
  }
  return im_eigenen_ordner(lang, profile, dest, entry, progress);
}

std::string _ensure_qwen(const downloader::Progress& progress) { return qwen_provision::ensure_models(progress); }

std::string _laden(Lang lang, const std::string& dest, const models_catalog::Eintrag& entry,
                   const downloader::Progress& progress, std::string_view profile) {
  std::string url = ggml_url(lang, profile);
  asr_integrity::phase(progress, "download");
  downloader::Optionen optionen = _optionen(entry.ggml_sha256, entry.ggml_size, progress);
  if (!paths::ist_gemeinsam(dest)) {
    downloader::download(url, dest, optionen);
    _quittung_nach_download(dest, entry.ggml_size, entry.ggml_sha256);
    return dest;
  }
  std::string stufe = paths::neben(dest, STUFE);
  downloader::download(url, stufe, optionen);
  _quittung_nach_download(stufe, entry.ggml_size, entry.ggml_sha256);
  _require_ggml(stufe, entry, progress);
  try {
    asr_integrity::move_verified(stufe, dest, entry.ggml_size, entry.ggml_sha256, _receipt_root());
  } catch (const std::system_error&) {
    if (!asr_integrity::verify(dest, entry.ggml_size, entry.ggml_sha256, _receipt_root(), progress)) {
      throw downloader::DownloadError("Die gemeinsame Ablage ließ sich nicht beschreiben.", downloader::GRUND_GESPERRT,
                                      0, 0, std::current_exception());
    }
    // another user completed the same file first
    (void)file_ops::remove(stufe);
  }
  return dest;
}

downloader::Optionen _optionen(const std::string& sha, std::int64_t size, const downloader::Progress& progress) {
  downloader::Optionen optionen;
  optionen.sha256 = sha;
  optionen.expected_size = size;
  optionen.progress = progress;
  optionen.uhr = _uhr();
  return optionen;
}

bool _umziehen(const std::string& quelle, const std::string& ziel, std::int64_t groesse) {
  if (groesse <= 0) return false;
  std::error_code ec;
  if (!fs::is_regular_file(quelle, ec) || static_cast<std::int64_t>(fs::file_size(quelle, ec)) != groesse || ec) {
    return false;
  }
  if (file_ops::create_directories(downloader::intern::ordner_von(ziel))) return false;
  return !file_ops::rename(quelle, ziel);
}

void _quittung_nach_download(const std::string& path, std::int64_t size, const std::string& sha) {
  if (downloader::war_geprueft(path, sha, size)) asr_integrity::record_verified(path, size, sha, _receipt_root());
}

void _require_ggml(const std::string& dest, const models_catalog::Eintrag& entry,
                   const downloader::Progress& progress) {
  if (!asr_integrity::verify(dest, entry.ggml_size, entry.ggml_sha256, _receipt_root(), progress)) {
    throw downloader::DownloadError("Die Modelldatei hat die Prüfung nicht bestanden.", downloader::GRUND_BESCHAEDIGT);
  }
}

}  // namespace quorvel::model_manager
