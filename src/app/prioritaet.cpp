#include "app/prioritaet.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/textbausteine.h"
#include "platform/process_priority.h"

namespace quorvel::start {
namespace {

std::mutex prioritaet_sperre;
bool angehoben = false;
bool gesenkt = false;

struct Frist {
  std::condition_variable_any wecker;
  std::mutex mutex;
  std::jthread faden;
};

Frist& frist() {
  static Frist f;
  return f;
}

bool will_normal() { return umgebung_getrimmt("QUORVEL_PRIORITAET", true) == "normal"; }

void frist_starten(double frist_s) {
  frist().faden = std::jthread([frist_s](std::stop_token halt) {
    pthread_setname_np(pthread_self(), "prioritaet-fri");
    std::unique_lock lock(frist().mutex);
    if (frist().wecker.wait_for(lock, halt, std::chrono::duration<double>(frist_s), [] { return false; })) return;
    if (!halt.stop_requested()) prioritaet_nach_start();
  });
}

}  // namespace

bool prioritaet_anheben(double frist_s) noexcept {
  try {
    if (will_normal()) return false;
    if (!platform::SetPriorityClass(platform::ABOVE_NORMAL_PRIORITY_CLASS).ok()) return false;
    {
      std::lock_guard lock(prioritaet_sperre);
      angehoben = true;
      gesenkt = false;
    }
    frist_starten(frist_s);
    return true;
  } catch (...) {
    return false;
  }
}

bool prioritaet_nach_start() noexcept {
  try {
    std::lock_guard lock(prioritaet_sperre);
    if (!angehoben || gesenkt) return false;
    gesenkt = true;
    auto jetzt = platform::GetPriorityClass();
    if (!jetzt.ok() || jetzt.value != platform::ABOVE_NORMAL_PRIORITY_CLASS) return false;
    return platform::SetPriorityClass(platform::NORMAL_PRIORITY_CLASS).ok();
  } catch (...) {
    return false;
  }
}

void prioritaet_zuruecksetzen() noexcept {
  frist().faden = std::jthread();
  std::lock_guard lock(prioritaet_sperre);
  angehoben = false;
  gesenkt = false;
}

}  // namespace quorvel::start
