#include <algorithm>
#include <optional>
#include <system_error>

#include "core/file_ops.h"
#include "models/asr_integrity.h"
#include "models/downloader/download.h"
#include "models/model_manager/intern.h"
#include "models/model_manager/koordination.h"

// The pinned CPU model package of a language, reused where a verified copy
// lies or downloaded file by file.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

using Melden = std::function<void(std::int64_t, std::int64_t)>;

bool datei_pruefen(const fs::path& pfad, const models_catalog::DateiPin& pin, const downloader::Progress& progress,
                   const Melden& update, std::int64_t offset, std::int64_t total) {
  return asr_integrity::verify(pfad, pin.size, pin.sha256, _receipt_root(),
                               _pruefkanal(progress, update, pin.size, offset, total));
}

// A candidate that holds every file and verifies whole; each file of it is
// checked, so every good file gets its receipt.
std::optional<std::string> vorhandene_kopie(const models_catalog::Eintrag& entry, const Manifest& manifest,
                                            const downloader::Progress& progress,
                                            const downloader::Progress& report, std::int64_t total) {
  Melden lebenszeichen = [&report, total](std::int64_t, std::int64_t) { report.report(0, total); };
  for (const std::string& kandidat : _ct2_candidates(entry)) {
    if (!_alle_dateien_da(kandidat, manifest)) continue;
    asr_integrity::phase(progress, "verifying");
    bool alle = true;
    std::int64_t offset = 0;
    for (const auto& [name, pin] : manifest) {
      alle = datei_pruefen(fs::path(kandidat) / name, pin, progress, lebenszeichen, offset, total) && alle;
      offset += pin.size;
    }
    if (alle) {
      report.report(total, total);
      return kandidat;
    }
  }
  return std::nullopt;
}

void datei_laden(const models_catalog::Eintrag& entry, const std::string& name, const models_catalog::DateiPin& pin,
                 const fs::path& pfad, const downloader::Progress& progress, const Melden& update,
                 std::int64_t offset, std::int64_t total) {
  if (datei_pruefen(pfad, pin, progress, update, offset, total)) return;
  asr_integrity::phase(progress, "download");
  downloader::download(_hub_url(entry, name), pfad.string(),
                       _optionen(pin.sha256, pin.size,
                                 asr_integrity::relay_phase(progress, downloader::Progress{update, {}, {}})));
  _quittung_nach_download(pfad.string(), pin.size, pin.sha256);
  asr_integrity::phase(progress, "verifying");
  if (!datei_pruefen(pfad, pin, progress, update, offset, total)) {
    throw downloader::DownloadError("Die CPU-Modelldatei hat die Prüfung nicht bestanden.",
                                    downloader::GRUND_BESCHAEDIGT);
  }
}

}  // namespace

std::string _hub_url(const models_catalog::Eintrag& entry, std::string_view datei) {
  return models_catalog::katalog().HUB_BASIS + "/" + entry.ct2_repo.value_or("") + "/resolve/" +
         entry.ct2_revision.value_or("") + "/" + std::string(datei);
}

downloader::Progress _pruefkanal(const downloader::Progress& progress, const Melden& update, std::int64_t size,
                                 std::int64_t offset, std::int64_t total) {
  downloader::Progress kanal;
  kanal.report = [update, size](std::int64_t, std::int64_t) { update(size, size); };
  if (progress.verify) {
    kanal.verify = [verify = progress.verify, offset, size, total](std::int64_t done, std::int64_t) {
      verify(_paketstand(offset, done, size), total);
    };
  }
  return kanal;
}

std::string ensure_ct2(Lang lang, const downloader::Progress& progress, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (!entry.license_verified) throw downloader::DownloadError("Das CPU-Modell ist nicht lizenzgeprüft.");
  std::string dest = ct2_local_path(lang, profile);
  Manifest manifest = _ct2_manifest(entry);
  _namen_pruefen(manifest);
  std::int64_t total = _model_bytes(manifest);

  _thread_download scope(dest, progress);
  asr_integrity::process_lock sperre(dest, _fanout(dest, progress), _lock_optionen());
  const downloader::Progress& report = sperre.report();
  if (auto kopie = vorhandene_kopie(entry, manifest, progress, report, total)) return *kopie;

  if (auto ec = file_ops::create_directories(dest)) throw std::system_error(ec, "CPU model folder");
  downloader::platz_pruefen(dest, _noch_zu_schreiben(dest, manifest));
  std::int64_t complete = 0;
  for (const auto& [name, pin] : manifest) {
    std::int64_t offset = complete;
    std::int64_t size = pin.size;
    Melden update = [&report, offset, size, total](std::int64_t done, std::int64_t) {
      report.report(_paketstand(offset, done, size), total);
    };
    datei_laden(entry, name, pin, fs::path(dest) / name, progress, update, offset, total);
    complete += size;
    report.report(complete, total);
  }
  if (!is_ct2_available(lang, profile)) {
    throw downloader::DownloadError("Die CPU-Modelldateien sind unvollständig.", downloader::GRUND_BESCHAEDIGT);
  }
  return dest;
}

}  // namespace quorvel::model_manager
