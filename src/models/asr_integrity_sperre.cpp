#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>

#include "core/file_ops.h"
#include "models/asr_integrity.h"
#include "models/downloader/fehler.h"
#include "models/downloader/intern.h"
#include "platform/byte_lock.h"

// The download lock between processes.
namespace quorvel::asr_integrity {

namespace fs = std::filesystem;

namespace {

platform::Micros dauer(double sekunden) {
  return std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(sekunden));
}

// None when the lock file is gone; raises std::system_error when it cannot
// be looked at.
std::optional<std::int64_t> mtime_ns(const fs::path& datei) {
  struct stat st {};
  if (::stat(datei.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::system_error(errno, std::generic_category(), "lock file");
  }
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::shared_ptr<platform::ByteLock> vorbereiten(const fs::path& datei) {
  try {
    if (auto ec = file_ops::create_directories(downloader::intern::ordner_von(datei))) throw std::system_error(ec);
    return std::make_shared<platform::ByteLock>(datei);
  } catch (const std::system_error& e) {
    throw downloader::DownloadError("Die Modellablage ist nicht beschreibbar.", downloader::intern::os_grund(e), 0,
                                    0, std::current_exception());
  }
}

// Waits for the byte; the holder's sign of life is any new modification
// time of the lock file, compared for inequality only, as the holder's
// clock is not ours. False when the file went away meanwhile: its byte
// guards nothing any more.
bool warten(platform::ByteLock& sperre, const fs::path& datei, const downloader::Progress& progress,
            const LockOptionen& optionen) {
  platform::Clock& uhr = optionen.uhr ? *optionen.uhr : *platform::system_clock();
  double beginn = uhr.seconds();
  std::optional<std::int64_t> gesehen = mtime_ns(datei);
  while (!sperre.try_lock()) {
    std::optional<std::int64_t> stempel = mtime_ns(datei);
    if (!stempel) return false;
    if (stempel != gesehen) {
      beginn = uhr.seconds();
      gesehen = stempel;
    }
    if (uhr.seconds() - beginn > optionen.timeout) {
      throw downloader::DownloadError("Ein anderer Modell-Ladevorgang blockiert noch.", downloader::GRUND_BLOCKIERT);
    }
    if (progress) progress.report(0, 1);
    uhr.sleep_for(dauer(optionen.tick));
  }
  return true;
}

}  // namespace

process_lock::process_lock(const fs::path& target, const downloader::Progress& progress,
                           const LockOptionen& optionen) {
  fs::path datei = target;
  datei += ".download.lock";
  for (;;) {
    sperre_ = vorbereiten(datei);
    if (warten(*sperre_, datei, progress, optionen) && sperre_->names(datei)) break;
    // The file was replaced or removed while we waited on the old one: whoever locks
    // the new one would not see us, so wait on that one instead.
    sperre_.reset();
  }
  // A heartbeat kept past the scope touches nothing: the lock is gone then.
  std::weak_ptr<platform::ByteLock> halter = sperre_;
  downloader::Progress schlag;
  schlag.report = [halter, progress](std::int64_t done, std::int64_t total) {
    if (auto sperre = halter.lock()) sperre->touch();
    if (progress) progress.report(done, total);
  };
  heartbeat_ = relay_phase(progress, std::move(schlag));
  sperre_->touch();
}

process_lock::~process_lock() { sperre_->unlock(); }

}  // namespace quorvel::asr_integrity
