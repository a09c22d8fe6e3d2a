#include "platform/presence.h"

#include <chrono>
#include <mutex>

namespace quorvel::platform {
namespace {

struct Simuliert {
  std::mutex mutex;
  std::optional<int> notification_state;
  std::optional<InputTicks> ticks;
  std::optional<PowerStatus> power;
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
  std::lock_guard l(sim().mutex);
  return antwort(sim().notification_state, "SHQueryUserNotificationState");
}

Result<std::uint32_t> GetLastInputInfo() {
  std::lock_guard l(sim().mutex);
  std::optional<std::uint32_t> letzte;
  if (sim().ticks) letzte = sim().ticks->last_input;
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
  std::lock_guard l(sim().mutex);
  return antwort(sim().power, "GetSystemPowerStatus");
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
