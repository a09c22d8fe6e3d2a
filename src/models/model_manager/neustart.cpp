#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/file_ops.h"
#include "core/paths_shared.h"
#include "models/asr_integrity.h"
#include "models/downloader/intern.h"
#include "models/model_manager/intern.h"
#include "models/model_manager/koordination.h"

// A stalled model download started over from byte 0: only this user's own
// unfinished files go, under the same locks a download takes.
namespace quorvel::model_manager {

namespace fs = std::filesystem;

namespace {

bool da(const std::string& pfad) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(pfad, ec));
}

// Whether `ordner` lies inside `basis` once every link is resolved.
bool innerhalb(const fs::path& basis, const fs::path& ordner) {
  fs::path wurzel = fs::weakly_canonical(basis);
  fs::path echt = fs::weakly_canonical(ordner);
  auto [w, e] = std::mismatch(wurzel.begin(), wurzel.end(), echt.begin(), echt.end());
  return w == wurzel.end();
}

std::vector<std::string> cpu_neustart(const models_catalog::Eintrag& entry) {
  std::vector<std::string> removed;
  if (!entry.ct2_files || entry.ct2_files->empty()) return removed;
  fs::path ordner = _ct2_eigener_ordner(entry);
  if (!innerhalb(paths::data_root(), ordner)) {
    throw std::invalid_argument("CPU-Arbeitsdateien liegen außerhalb der eigenen Modellablage.");
  }
  Manifest manifest = _ct2_manifest(entry);
  _namen_pruefen(manifest);
  _thread_download scope(ordner.string(), {});
  asr_integrity::process_lock sperre(ordner, {}, _lock_optionen());
  for (const auto& [name, pin] : manifest) _remove_own_partial((ordner / name).string() + ".part", removed);
  return removed;
}

std::vector<std::string> gpu_neustart(Lang lang, std::string_view profile, const models_catalog::Eintrag& entry) {
  std::vector<std::string> removed;
  std::string gewaehlt = ggml_local_path(lang, profile);
  std::vector<std::string> kandidaten =
      _eindeutig({gewaehlt, _eigener_ggml_pfad(lang, profile), paths::gemeinsam_fuer(entry.ggml_rel)});
  for (const std::string& kandidat : kandidaten) {
    bool gemeinsam = paths::ist_gemeinsam(kandidat);
    std::string stufe = paths::neben(kandidat, STUFE);
    std::vector<std::string> eigene =
        gemeinsam ? std::vector<std::string>{stufe + ".part", stufe} : std::vector<std::string>{kandidat + ".part"};
    if (kandidat != gewaehlt && std::none_of(eigene.begin(), eigene.end(), da)) continue;
    _thread_download scope(kandidat, {});
    asr_integrity::process_lock sperre(kandidat, {}, _lock_optionen());
    _remove_own_partial(eigene.front(), removed);
    if (gemeinsam && !asr_integrity::verify(stufe, entry.ggml_size, entry.ggml_sha256, _receipt_root())) {
      _remove_own_partial(stufe, removed);
    }
  }
  return removed;
}

}  // namespace

void _remove_own_partial(const std::string& path, std::vector<std::string>& removed) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return;
  ec = file_ops::remove(path);
  if (!ec) {
    removed.push_back(path);
  } else if (ec != std::errc::no_such_file_or_directory) {
    std::system_error fehler(ec, "remove part file");
    throw downloader::DownloadError("Die eigene Teildatei lässt sich nicht entfernen.",
                                    downloader::intern::os_grund(fehler), 0, 0, std::make_exception_ptr(fehler));
  }
}

std::vector<std::string> restart_partial_download(Lang lang, std::string_view backend, std::string_view profile) {
  const models_catalog::Eintrag& entry = models_catalog::get(lang, profile);
  if (entry.engine == "qwen") throw std::invalid_argument("Qwen verwendet seine eigene Bereitstellung.");
  return _rechenweg(backend) == Rechenweg::Cpu ? cpu_neustart(entry) : gpu_neustart(lang, profile, entry);
}

std::vector<std::string> teil_pfade(const std::string& ziel) {
  if (!paths::ist_gemeinsam(ziel)) return {ziel + ".part"};
  std::string stufe = paths::neben(ziel, STUFE);
  return {stufe + ".part", stufe, ziel + ".part"};
}

}  // namespace quorvel::model_manager
