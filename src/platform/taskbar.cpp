#include "platform/taskbar.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/linux/dbus.h"
#include "platform/linux/launcher_entry.h"
#include "platform/notifications.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Aufzeichnung {
  std::mutex mutex;
  std::vector<TaskbarCall> calls;
  std::int32_t create = 0;
  std::int32_t hr_init = 0;
  std::optional<std::string> fehler;
  // The desktop's side outside test runs; made by the list's creation.
  std::unique_ptr<linux_desktop::LauncherEntry> eintrag;
};

// The class is not registered: no session bus to reach the dock through.
constexpr std::int32_t REGDB_E_CLASSNOTREG = static_cast<std::int32_t>(0x80040154U);

Aufzeichnung& auf() {
  static auto* a = new Aufzeichnung;
  return *a;
}

Result<std::int32_t> aufzeichnen(TaskbarCall call) {
  Aufzeichnung& a = auf();
  std::lock_guard l(a.mutex);
  if (a.fehler) return Result<std::int32_t>::failure(ERROR_INVALID_HANDLE, *a.fehler);
  if (a.eintrag) {
    const bool ok = call.method == "SetProgressValue" ? a.eintrag->set_value(call.first, call.second)
                                                       : a.eintrag->set_state(static_cast<int>(call.first));
    if (!ok) return Result<std::int32_t>::failure(ERROR_INVALID_HANDLE, "the session bus is gone");
  }
  a.calls.push_back(std::move(call));
  return Result<std::int32_t>::success(0);
}

}  // namespace

std::int32_t TaskbarListCreate() {
  Aufzeichnung& a = auf();
  std::lock_guard l(a.mutex);
  a.calls.push_back({"create", 0, 0, 0});
  if (measurement_run() || a.create != 0) return a.create;
  a.eintrag = linux_desktop::LauncherEntry::open(dbus::session_address(), program_identity().desktop_id);
  return a.eintrag ? 0 : REGDB_E_CLASSNOTREG;
}

std::int32_t TaskbarListHrInit() {
  Aufzeichnung& a = auf();
  std::lock_guard l(a.mutex);
  a.calls.push_back({"HrInit", 0, 0, 0});
  return a.hr_init;
}

Result<std::int32_t> TaskbarSetProgressValue(Hwnd hwnd, std::uint64_t completed, std::uint64_t total) {
  return aufzeichnen({"SetProgressValue", hwnd, completed, total});
}

Result<std::int32_t> TaskbarSetProgressState(Hwnd hwnd, int flag) {
  return aufzeichnen({"SetProgressState", hwnd, static_cast<std::uint64_t>(flag), 0});
}

std::vector<TaskbarCall> TakeTaskbarCalls() {
  Aufzeichnung& a = auf();
  std::lock_guard l(a.mutex);
  return std::exchange(a.calls, {});
}

void set_taskbar_results(std::int32_t create, std::int32_t hr_init) {
  Aufzeichnung& a = auf();
  std::lock_guard l(a.mutex);
  a.create = create;
  a.hr_init = hr_init;
}

void set_taskbar_call_failure(std::optional<std::string> text) {
  Aufzeichnung& a = auf();
  std::lock_guard l(a.mutex);
  a.fehler = std::move(text);
}

}  // namespace quorvel::platform
