#include "platform/presence.h"

#include <mutex>

namespace quorvel::platform {
namespace {

struct Simuliert {
  std::mutex mutex;
  std::optional<int> notification_state;
  std::optional<std::uint64_t> idle_ms;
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

Result<std::uint64_t> MillisecondsSinceLastInput() {
  std::lock_guard l(sim().mutex);
  return antwort(sim().idle_ms, "GetLastInputInfo");
}

Result<PowerStatus> GetSystemPowerStatus() {
  std::lock_guard l(sim().mutex);
  return antwort(sim().power, "GetSystemPowerStatus");
}

void set_simulated_notification_state(std::optional<int> state) {
  std::lock_guard l(sim().mutex);
  sim().notification_state = state;
}

void set_simulated_idle_ms(std::optional<std::uint64_t> ms) {
  std::lock_guard l(sim().mutex);
  sim().idle_ms = ms;
}

void set_simulated_power_status(std::optional<PowerStatus> status) {
  std::lock_guard l(sim().mutex);
  sim().power = status;
}

}  // namespace quorvel::platform
