#include "platform/named_event.h"

#include <fcntl.h>
#include <semaphore.h>

#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gui_api.h"

namespace quorvel::platform {
namespace {

struct Ereignis {
  sem_t* sem = nullptr;
  bool manuell = true;
};

std::mutex tabelle_lock;
std::map<Handle, Ereignis> tabelle;
Handle naechster = 0x4E00;

std::string sem_name(std::string_view name) {
  std::string out = "/";
  for (char c : name) out += (c == '\\' || c == '/') ? '_' : c;
  return out;
}

std::optional<Ereignis> finden(Handle h) {
  const std::lock_guard l(tabelle_lock);
  const auto it = tabelle.find(h);
  if (it == tabelle.end()) return std::nullopt;
  return it->second;
}

Result<Handle> eintragen(sem_t* sem, bool manuell) {
  const std::lock_guard l(tabelle_lock);
  const Handle h = ++naechster;
  tabelle[h] = Ereignis{sem, manuell};
  return Result<Handle>::success(h);
}

bool gesetzt(sem_t* sem) {
  int wert = 0;
  return sem_getvalue(sem, &wert) == 0 && wert > 0;
}

}  // namespace

Result<Handle> CreateEventW(std::string_view name, bool manual_reset, bool signalled) {
  if (name.empty() || name.size() > 200) return Result<Handle>::failure(ERROR_INVALID_PARAMETER, "bad event name");
  sem_t* sem = sem_open(sem_name(name).c_str(), O_CREAT, 0600, signalled ? 1u : 0u);
  if (sem == SEM_FAILED) return Result<Handle>::failure(ERROR_ACCESS_DENIED, "the event cannot be created");
  return eintragen(sem, manual_reset);
}

Result<Handle> OpenEventW(std::string_view name) {
  if (name.empty() || name.size() > 200) return Result<Handle>::failure(ERROR_INVALID_PARAMETER, "bad event name");
  sem_t* sem = sem_open(sem_name(name).c_str(), 0);
  if (sem == SEM_FAILED) return Result<Handle>::failure(ERROR_FILE_NOT_FOUND, "no such event");
  return eintragen(sem, true);
}

Result<bool> SetEvent(Handle event) {
  const auto e = finden(event);
  if (!e) return Result<bool>::failure(ERROR_INVALID_HANDLE, "no such event");
  if (!gesetzt(e->sem) && sem_post(e->sem) != 0) return Result<bool>::failure(ERROR_INVALID_HANDLE, "set failed");
  return Result<bool>::success(true);
}

Result<bool> ResetEvent(Handle event) {
  const auto e = finden(event);
  if (!e) return Result<bool>::failure(ERROR_INVALID_HANDLE, "no such event");
  while (sem_trywait(e->sem) == 0) {
  }
  return Result<bool>::success(true);
}

std::uint32_t WaitForSingleObject(Handle event, std::uint32_t timeout_ms) {
  const auto e = finden(event);
  if (!e) return WAIT_FAILED;
  const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (e->manuell ? gesetzt(e->sem) : sem_trywait(e->sem) == 0) return WAIT_OBJECT_0;
    if (std::chrono::steady_clock::now() >= ende) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Result<bool> CloseHandle(Handle event) {
  std::optional<Ereignis> e;
  {
    const std::lock_guard l(tabelle_lock);
    const auto it = tabelle.find(event);
    if (it != tabelle.end()) {
      e = it->second;
      tabelle.erase(it);
    }
  }
  if (!e) return Result<bool>::failure(ERROR_INVALID_HANDLE, "no such event");
  sem_close(e->sem);
  return Result<bool>::success(true);
}

void named_event_remove(std::string_view name) { sem_unlink(sem_name(name).c_str()); }

}  // namespace quorvel::platform
