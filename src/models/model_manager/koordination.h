#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/asr_integrity.h"
#include "models/downloader/fortschritt.h"
#include "platform/clock.h"

// One writer per download target inside the process. Callers that find a
// target busy wait on their own thread as its waiters: they see the
// writer's progress at once and then continuously, can give up at any time
// without disturbing the writer, and give up by themselves when the writer
// has gone silent. Across processes the lock file of asr_integrity does the
// same, always taken after this lock. For worker threads only.
namespace quorvel::model_manager {

inline constexpr double WARTE_TAKT = 1.0;
inline constexpr double STILLSTAND_HOECHSTENS = 180.0;
inline constexpr std::string_view STILLSTAND_TEXT = "Ein früherer Ladevorgang blockiert noch.";

// The caller no longer wants its download; raised from its own progress
// callback, never by the model manager.
class Abgebrochen : public std::runtime_error {
 public:
  Abgebrochen() : std::runtime_error("Abgebrochen") {}
};

// The in-process lock of one target. Not re-entrant; a timed attempt returns
// as soon as the lock is free, and waits on the coordination's clock.
class Zielsperre {
 public:
  bool try_lock();
  bool try_lock_for(double sekunden);
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable frei_;
  bool belegt_ = false;
};

// The lock of `dest`, the exact text (not normalised): one per spelling, for
// the life of the process.
Zielsperre& _lock_for(const std::string& dest);

// Holds the target's lock while it lives, after waiting for it as a waiter
// of the present writer, reported to `progress` (may be empty) at once and
// every WARTE_TAKT. Raises DownloadError "blockiert" with `stillstand` as
// its text after more than STILLSTAND_HOECHSTENS seconds without a report of
// the writer;
// an error of `progress` at a tick ends the wait unchanged. Leaving forgets
// the target's last report before it releases the lock.
class _thread_download {
 public:
  _thread_download(const std::string& dest, const downloader::Progress& progress,
                   std::string_view stillstand = STILLSTAND_TEXT);
  ~_thread_download();
  _thread_download(const _thread_download&) = delete;
  _thread_download& operator=(const _thread_download&) = delete;

 private:
  std::string dest_;
  Zielsperre& sperre_;
};

// The writer's progress callback: records the report as the target's last
// state, tells every waiter (their errors are swallowed: an observer never
// stops a writer), then `eigen`, whose errors pass. Carries the hooks of
// `eigen`; waiters get only (done, total).
downloader::Progress _fanout(const std::string& dest, const downloader::Progress& eigen);

// Deletes `path` unless it is a folder and lists it in `removed`; a missing
// file is nothing to do. Any other failure raises DownloadError "Die eigene
// Teildatei lässt sich nicht entfernen." with the reason of the system error.
void _remove_own_partial(const std::string& path, std::vector<std::string>& removed);

// The cross-process lock of a target as every download takes it: the same
// silence limit and tick as the thread lock, on the coordination's clock.
asr_integrity::LockOptionen _lock_optionen();

// The coordination's clock, also the one the downloads pause on.
std::shared_ptr<platform::Clock> _uhr();

// Test seam: the monotonic clock of the coordination; empty restores the
// machine's.
void _set_uhr(std::shared_ptr<platform::Clock> uhr);

}  // namespace quorvel::model_manager
