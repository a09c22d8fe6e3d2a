#include "app/start/prioritaet.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/text/utf8_text.h"
#include "platform/process_priority.h"

namespace quorvel::start {
namespace {

std::mutex prioritaet_sperre;
bool prioritaet_angehoben = false;

std::mutex quellen_sperre;
std::function<PrioritaetApi()> api_quelle;
FristPlaner frist_planer;

// The owned fall-back thread; a stop wakes it at once.
struct Frist {
  std::mutex mutex;
  std::condition_variable_any wecker;
  std::jthread faden;
};

Frist& frist() {
  static Frist f;
  return f;
}

PrioritaetApi plattform_api() {
  PrioritaetApi api;
  api.GetCurrentProcess = [] { return PrioritaetApi::HANDLE(-1); };
  api.SetPriorityClass = [](PrioritaetApi::HANDLE, std::uint32_t klasse) {
    return platform::SetPriorityClass(klasse).ok() ? 1 : 0;
  };
  api.GetPriorityClass = [](PrioritaetApi::HANDLE) {
    auto klasse = platform::GetPriorityClass();
    return klasse.ok() ? klasse.value : 0u;
  };
  return api;
}

void faden_planen(double sekunden, std::function<void()> aktion) {
  frist().faden = std::jthread([sekunden, aktion = std::move(aktion)](std::stop_token halt) {
    pthread_setname_np(pthread_self(), "prioritaet-fris");
    std::unique_lock lock(frist().mutex);
    if (frist().wecker.wait_for(lock, halt, std::chrono::duration<double>(sekunden), [] { return false; })) return;
    lock.unlock();
    if (!halt.stop_requested()) aktion();
  });
}

std::string klein_getrimmt(std::string_view wert) { return text::lower_utf8(text::strip_utf8(wert)); }

}  // namespace

bool _start_vorrang_gewuenscht(const std::string& name,
                               const std::optional<std::map<std::string, std::string>>& umgebung) {
  if (name != HAUPTPROGRAMM) return false;
  std::string wert;
  if (umgebung) {
    if (auto it = umgebung->find("QUORVEL_PRIORITAET"); it != umgebung->end()) wert = it->second;
  } else if (const char* roh = std::getenv("QUORVEL_PRIORITAET")) {
    wert = roh;
  }
  return klein_getrimmt(wert) != "normal";
}

PrioritaetApi _prioritaet_api() {
  std::function<PrioritaetApi()> quelle;
  {
    std::lock_guard lock(quellen_sperre);
    quelle = api_quelle;
  }
  return quelle ? quelle() : plattform_api();
}

void set_prioritaet_api(std::function<PrioritaetApi()> quelle) {
  std::lock_guard lock(quellen_sperre);
  api_quelle = std::move(quelle);
}

void set_frist_planer(FristPlaner planer) {
  std::lock_guard lock(quellen_sperre);
  frist_planer = std::move(planer);
}

bool prioritaet_anheben(const std::optional<std::string>& name, double frist_s) noexcept {
  try {
    if (!_start_vorrang_gewuenscht(name.value_or(HAUPTPROGRAMM))) return false;
    PrioritaetApi api = _prioritaet_api();
    if (api.SetPriorityClass(api.GetCurrentProcess(), PRIO_UEBER_NORMAL) == 0) return false;
  } catch (...) {
    return false;
  }
  {
    std::lock_guard lock(prioritaet_sperre);
    prioritaet_angehoben = true;
  }
  try {
    FristPlaner planer;
    {
      std::lock_guard lock(quellen_sperre);
      planer = frist_planer;
    }
    (planer ? planer : faden_planen)(std::max(0.0, frist_s), [] { (void)prioritaet_nach_start(); });
  } catch (...) {
    // The raise stands; the start-up's own call still ends it.
  }
  return true;
}

bool prioritaet_nach_start() noexcept {
  {
    std::lock_guard lock(prioritaet_sperre);
    if (!prioritaet_angehoben) return false;
    prioritaet_angehoben = false;
  }
  try {
    PrioritaetApi api = _prioritaet_api();
    auto prozess = api.GetCurrentProcess();
    if (api.GetPriorityClass(prozess) != PRIO_UEBER_NORMAL) return false;
    return api.SetPriorityClass(prozess, PRIO_NORMAL) != 0;
  } catch (...) {
    return false;
  }
}

void prioritaet_frist_beenden() noexcept {
  auto& f = frist();
  if (!f.faden.joinable() || f.faden.get_id() == std::this_thread::get_id()) return;
  f.faden.request_stop();
  f.faden.join();
}

void prioritaet_zuruecksetzen() noexcept {
  prioritaet_frist_beenden();
  {
    std::lock_guard lock(prioritaet_sperre);
    prioritaet_angehoben = false;
  }
  set_prioritaet_api({});
  set_frist_planer({});
  (void)platform::SetPriorityClass(PRIO_NORMAL);
}

}  // namespace quorvel::start
