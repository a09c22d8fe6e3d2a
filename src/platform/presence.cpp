#include "platform/presence.h"

#include <chrono>
#include <mutex>

#include "platform/linux/dbus.h"
#include "platform/linux/desktop_power.h"
#include "platform/notifications.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Simuliert {
  std::mutex mutex;
  std::optional<int> notification_state;
  std::optional<InputTicks> ticks;
  std::optional<PowerStatus> power;
  DesktopPresence desktop;
};

Simuliert& sim() {
  static Simuliert s;
  return s;
}

template <class T>
Result<T> antwort(const std::optional<T>& wert, const char* was) {
  if (wert) return Result<T>::success(*wert);
  return Result<T>::failure(ERROR_CALL_NOT_IMPLEMENTED, std::string(was) + " is not available on this system");
}

}  // namespace

Result<int> SHQueryUserNotificationState() {
  DesktopPresence desktop;
  {
    std::lock_guard l(sim().mutex);
    if (sim().notification_state || measurement_run()) return antwort(sim().notification_state, "SHQueryUserNotificationState");
    desktop = sim().desktop;
  }
  std::optional<bool> voll;
  if (desktop.focused_full_screen) voll = desktop.focused_full_screen();
  const auto zustand = notification_state_from(voll, voll.value_or(false) ? std::nullopt : desktop_notices_inhibited());
  return antwort(zustand, "SHQueryUserNotificationState");
}

std::optional<int> notification_state_from(std::optional<bool> full_screen, std::optional<bool> inhibited) {
  if (full_screen.value_or(false) || inhibited.value_or(false)) return QUNS_BUSY;
  if (full_screen && inhibited) return QUNS_ACCEPTS_NOTIFICATIONS;
  return std::nullopt;
}

Result<std::uint32_t> GetLastInputInfo() {
  DesktopPresence desktop;
  {
    std::lock_guard l(sim().mutex);
    if (sim().ticks || measurement_run()) {
      std::optional<std::uint32_t> letzte;
      if (sim().ticks) letzte = sim().ticks->last_input;
      return antwort(letzte, "GetLastInputInfo");
    }
    desktop = sim().desktop;
  }
  std::optional<std::uint32_t> letzte;
  if (desktop.idle_ms) {
    if (const auto leer = desktop.idle_ms()) letzte = GetTickCount() - *leer;
  }
  return antwort(letzte, "GetLastInputInfo");
}

std::uint32_t GetTickCount() {
  {
    std::lock_guard l(sim().mutex);
    if (sim().ticks) return sim().ticks->now;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

Result<PowerStatus> GetSystemPowerStatus() {
  {
    std::lock_guard l(sim().mutex);
    if (sim().power || measurement_run()) return antwort(sim().power, "GetSystemPowerStatus");
  }
  if (auto status = linux_desktop::upower_status(dbus::system_address())) return Result<PowerStatus>::success(*status);
  return Result<PowerStatus>::success(linux_desktop::power_supply_status());
}

void register_desktop_presence(DesktopPresence presence) {
  std::lock_guard l(sim().mutex);
  sim().desktop = std::move(presence);
}

void set_simulated_notification_state(std::optional<int> state) {
  std::lock_guard l(sim().mutex);
  sim().notification_state = state;
}

void set_simulated_input_ticks(std::optional<InputTicks> ticks) {
  std::lock_guard l(sim().mutex);
  sim().ticks = ticks;
}

void set_simulated_power_status(std::optional<PowerStatus> status) {
  std::lock_guard l(sim().mutex);
  sim().power = status;
}

}  // namespace quorvel::platform
