#include <chrono>
#include <system_error>
#include <vector>

#include "core/file_ops.h"
#include "core/paths_shared.h"
#include "models/engine_provision/intern.h"
#include "models/parakeet_provision/intern.h"
#include "models/parakeet_provision/parakeet_provision.h"

// Folders are replaced whole and never overwritten: a swap is two renames,
// the old copy set aside as ".alt" until the build stands at the target.
namespace quorvel::parakeet_provision {

namespace {

thread_local std::vector<fs::path> gehaltene;

bool da(const fs::path& pfad) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(pfad, ec));
}

bool ist_ordner(const fs::path& pfad) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(pfad, ec));
}

void umbenennen(const fs::path& von, const fs::path& nach) {
  if (auto ec = file_ops::rename_no_replace(von, nach)) throw std::system_error(ec, file_ops::reason(ec));
}

}  // namespace

Paketsperre::Paketsperre(fs::path ziel) : ziel_(std::move(ziel)) {}

std::unique_ptr<Paketsperre> Paketsperre::nehmen(const fs::path& ziel, bool warten,
                                                 const downloader::Progress& progress) {
  std::unique_ptr<Paketsperre> halter(new Paketsperre(ziel));
  asr_integrity::LockOptionen optionen;
  if (warten) {
    optionen.uhr = engine_provision::_uhr();
  } else {
    // One look: the machine's clock, so the attempt ends as soon as it moves.
    optionen.timeout = 0.0;
    optionen.tick = 0.0;
    optionen.uhr = platform::system_clock();
  }
  try {
    halter->sperre_ = std::make_unique<asr_integrity::process_lock>(ziel, progress, optionen);
  } catch (const downloader::DownloadError& e) {
    if (warten || e.grund != downloader::GRUND_BLOCKIERT) throw;
    return nullptr;
  }
  gehaltene.push_back(ziel);
  return halter;
}

Paketsperre::~Paketsperre() {
  if (!sperre_) return;
  for (auto it = gehaltene.begin(); it != gehaltene.end(); ++it) {
    if (*it == ziel_) {
      gehaltene.erase(it);
      break;
    }
  }
}

bool Paketsperre::gehalten(const fs::path& ziel) {
  for (const auto& pfad : gehaltene) {
    if (pfad == ziel) return true;
  }
  return false;
}

void _wegraeumen(const fs::path& pfad) noexcept { engine_provision::_wipe(pfad); }

bool _hinschieben(const fs::path& quelle, const fs::path& ziel, const std::optional<fs::path>& danach) noexcept {
  _wegraeumen(ziel);
  if (da(ziel)) return false;
  if (file_ops::rename_no_replace(quelle, ziel)) return false;
  if (danach) _wegraeumen(*danach);
  return true;
}

void _an_den_platz(const fs::path& tmp, const fs::path& ziel) {
  std::string letzter;
  std::exception_ptr ursache;
  for (int k = 1; k <= TAUSCH_VERSUCHE; ++k) {
    // The old copy is safe in ".alt" by now: whatever stands here is an
    // empty shell a filter driver left, not a package.
    if (da(ziel)) _wegraeumen(ziel);
    auto ec = file_ops::rename_no_replace(tmp, ziel);
    if (!ec) return;
    letzter = file_ops::reason(ec);
    ursache = std::make_exception_ptr(std::system_error(ec, letzter));
    if (k < TAUSCH_VERSUCHE) {
      engine_provision::_uhr()->sleep_for(
          std::chrono::round<platform::Micros>(std::chrono::duration<double>(TAUSCH_PAUSE_S * k)));
    }
  }
  throw downloader::DownloadError("Der Ordner liess sich nicht ersetzen (" + letzter + ").",
                                  downloader::GRUND_BLOCKIERT, 0, 0, ursache);
}

void _tauschen(const fs::path& tmp, const fs::path& ziel, const fs::path& alt) {
  _wegraeumen(alt);
  bool beiseite = false;
  if (da(ziel)) {
    umbenennen(ziel, alt);
    beiseite = true;
  }
  try {
    _an_den_platz(tmp, ziel);
  } catch (const std::system_error&) {
    if (beiseite && !da(ziel)) (void)file_ops::rename_no_replace(alt, ziel);
    throw;
  } catch (const downloader::DownloadError&) {
    if (beiseite && !da(ziel)) (void)file_ops::rename_no_replace(alt, ziel);
    throw;
  }
  _wegraeumen(alt);
}

bool _tausch_beenden(const std::string& ziel, const std::vector<std::string>& pflicht,
                     const std::optional<std::string>& asset) {
  const fs::path tmp = paths::neben(ziel, ".tmp");
  const fs::path alt = paths::neben(ziel, ".alt");
  if (!ist_ordner(tmp) && !ist_ordner(alt)) return false;
  std::unique_lock sperre(SPERRE(), std::try_to_lock);
  if (!sperre.owns_lock()) return false;
  // Another process of this user may be swapping the same folders.
  std::unique_ptr<Paketsperre> paket;
  if (!Paketsperre::gehalten(ziel)) {
    try {
      paket = Paketsperre::nehmen(ziel, false);
    } catch (const downloader::DownloadError&) {
      return false;  // no lock file can be had here: nothing of ours to finish
    }
    if (!paket) return false;
  }
  if (_installiert(ziel, pflicht, asset)) {
    _wegraeumen(alt);
    return false;
  }
  if (_marker_lesen(tmp) && _installiert(tmp.string(), pflicht, asset)) return _hinschieben(tmp, ziel, alt);
  if (_nicht_leer(alt, pflicht) && !_nicht_leer(ziel, pflicht)) return _hinschieben(alt, ziel, std::nullopt);
  _wegraeumen(alt);
  return false;
}

}  // namespace quorvel::parakeet_provision
