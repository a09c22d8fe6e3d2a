#include "models/model_manager/koordination.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "models/asr_integrity.h"
#include "models/downloader/fehler.h"

namespace quorvel::model_manager {

namespace {

using Waechter = std::shared_ptr<const downloader::Progress>;

struct Stand {
  std::int64_t done = 0;
  std::int64_t total = 0;
  double reported_at = 0.0;
};

// Every table lives as long as the process; the guard is held for table
// access only, never while a callback runs or a lock is awaited.
struct Tafeln {
  std::mutex dl_guard;
  std::map<std::string, Zielsperre> dl_locks;
  std::map<std::string, std::vector<Waechter>> dl_watchers;
  std::map<std::string, Stand> dl_last;
  std::shared_ptr<platform::Clock> uhr;
};

Tafeln& tafeln() {
  static Tafeln t;
  return t;
}

std::shared_ptr<platform::Clock> uhr() {
  std::lock_guard lock(tafeln().dl_guard);
  return tafeln().uhr ? tafeln().uhr : platform::system_clock();
}


std::optional<Stand> letzter_stand(const std::string& dest) {
  std::lock_guard lock(tafeln().dl_guard);
  auto it = tafeln().dl_last.find(dest);
  if (it == tafeln().dl_last.end()) return std::nullopt;
  return it->second;
}

void _watch(const std::string& dest, const Waechter& progress) {
  if (!progress) return;
  std::optional<Stand> stand;
  {
    std::lock_guard lock(tafeln().dl_guard);
    tafeln().dl_watchers[dest].push_back(progress);
    auto it = tafeln().dl_last.find(dest);
    if (it != tafeln().dl_last.end()) stand = it->second;
  }
  if (!stand) return;
  try {
    progress->report(stand->done, stand->total);
  } catch (...) {
    // the next tick reports again, on this thread, and may end the wait
  }
}

void _waiting_progress(const std::string& dest, const Waechter& progress) {
  if (!progress) return;
  std::optional<Stand> stand = letzter_stand(dest);
  if (stand) {
    progress->report(stand->done, stand->total);
  } else {
    progress->report(0, 1);
  }
}

double _stillstand(const std::string& dest, double seit_wann) {
  std::optional<Stand> stand = letzter_stand(dest);
  return uhr()->seconds() - (stand ? stand->reported_at : seit_wann);
}

void _unwatch(const std::string& dest, const Waechter& progress) {
  if (!progress) return;
  std::lock_guard lock(tafeln().dl_guard);
  auto it = tafeln().dl_watchers.find(dest);
  if (it == tafeln().dl_watchers.end()) return;
  auto eintrag = std::find(it->second.begin(), it->second.end(), progress);
  if (eintrag != it->second.end()) it->second.erase(eintrag);
}

// The wait of a waiter; unregistered however it ends.
void warten(const std::string& dest, Zielsperre& sperre, const downloader::Progress& progress,
            std::string_view stillstand) {
  Waechter eigen = progress ? std::make_shared<const downloader::Progress>(progress) : nullptr;
  _watch(dest, eigen);
  double started = uhr()->seconds();
  try {
    while (!sperre.try_lock_for(WARTE_TAKT)) {
      _waiting_progress(dest, eigen);
      if (_stillstand(dest, started) > STILLSTAND_HOECHSTENS) {
        throw downloader::DownloadError(std::string(stillstand), downloader::GRUND_BLOCKIERT);
      }
    }
  } catch (...) {
    _unwatch(dest, eigen);
    throw;
  }
  _unwatch(dest, eigen);
}

}  // namespace

bool Zielsperre::try_lock() {
  std::lock_guard lock(mutex_);
  if (belegt_) return false;
  belegt_ = true;
  return true;
}

bool Zielsperre::try_lock_for(double sekunden) {
  auto frist = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(sekunden));
  std::shared_ptr<platform::Clock> takt = uhr();
  std::unique_lock lock(mutex_);
  if (!takt->wait_for(frei_, lock, frist, [this] { return !belegt_; })) return false;
  belegt_ = true;
  return true;
}

void Zielsperre::unlock() {
  {
    std::lock_guard lock(mutex_);
    belegt_ = false;
  }
  frei_.notify_one();
}

Zielsperre& _lock_for(const std::string& dest) {
  std::lock_guard lock(tafeln().dl_guard);
  return tafeln().dl_locks[dest];
}

_thread_download::_thread_download(const std::string& dest, const downloader::Progress& progress,
                                   std::string_view stillstand)
    : dest_(dest), sperre_(_lock_for(dest)) {
  if (!sperre_.try_lock()) warten(dest_, sperre_, progress, stillstand);
}

_thread_download::~_thread_download() {
  {
    std::lock_guard lock(tafeln().dl_guard);
    tafeln().dl_last.erase(dest_);
  }
  sperre_.unlock();
}

downloader::Progress _fanout(const std::string& dest, const downloader::Progress& eigen) {
  downloader::Progress melden;
  melden.report = [dest, eigen](std::int64_t done, std::int64_t total) {
    double jetzt = uhr()->seconds();
    std::vector<Waechter> kopie;
    {
      std::lock_guard lock(tafeln().dl_guard);
      tafeln().dl_last[dest] = Stand{done, total, jetzt};
      auto it = tafeln().dl_watchers.find(dest);
      if (it != tafeln().dl_watchers.end()) kopie = it->second;
    }
    for (const Waechter& waechter : kopie) {
      try {
        waechter->report(done, total);
      } catch (...) {
        // a foreign observer never stops the writer
      }
    }
    if (eigen) eigen.report(done, total);
  };
  return asr_integrity::relay_phase(eigen, std::move(melden));
}

asr_integrity::LockOptionen _lock_optionen() { return {STILLSTAND_HOECHSTENS, WARTE_TAKT, uhr()}; }

std::shared_ptr<platform::Clock> _uhr() { return uhr(); }

void _set_uhr(std::shared_ptr<platform::Clock> neue) {
  std::lock_guard lock(tafeln().dl_guard);
  tafeln().uhr = std::move(neue);
}

}  // namespace quorvel::model_manager
