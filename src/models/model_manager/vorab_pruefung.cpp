#include <algorithm>

#include "core/paths_shared.h"
#include "models/asr_integrity.h"
#include "models/model_manager/intern.h"

// Model files already on the machine get their receipts before a download
// is quoted.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

bool gpu_pruefen(Lang lang, std::string_view profile, const models_catalog::Eintrag& entry,
                 const downloader::Progress& progress) {
  std::vector<std::string> kandidaten =
      _eindeutig({_eigener_ggml_pfad(lang, profile), paths::gemeinsam_fuer(entry.ggml_rel)});
  bool ergebnis = false;
  for (const std::string& kandidat : kandidaten) {
    ergebnis =
        asr_integrity::verify(kandidat, entry.ggml_size, entry.ggml_sha256, _receipt_root(), progress) || ergebnis;
  }
  return ergebnis;
}

bool cpu_pruefen(const models_catalog::Eintrag& entry, const downloader::Progress& progress) {
  if (!entry.ct2_files || entry.ct2_files->empty()) return false;
  Manifest manifest = _ct2_manifest(entry);
  _namen_pruefen(manifest);
  std::int64_t total = _model_bytes(manifest);
  bool ergebnis = false;
  for (const std::string& kandidat : _ct2_candidates(entry)) {
    bool alle = true;
    std::int64_t complete = 0;
    for (const auto& [name, pin] : manifest) {
      downloader::Progress report;
      if (progress) {
        report.report = [&progress, offset = complete, size = pin.size, total](std::int64_t done, std::int64_t) {
          progress.report(_paketstand(offset, done, size), total);
        };
      }
      alle = asr_integrity::verify(fs::path(kandidat) / name, pin.size, pin.sha256, _receipt_root(), report) && alle;
      complete += pin.size;
    }
    ergebnis = alle || ergebnis;
  }
  return ergebnis;
}

}  // namespace

bool verify_existing(Lang lang, std::string_view backend, std::string_view profile,
                     const downloader::Progress& progress) {
  Rechenweg weg = _rechenweg(backend);
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (entry.engine == "qwen" || !entry.license_verified) return false;
  return weg == Rechenweg::Gpu ? gpu_pruefen(lang, profile, entry, progress) : cpu_pruefen(entry, progress);
}

}  // namespace quorvel::model_manager
