#pragma once

#include <cstdint>
#include <optional>

#include "platform/result.h"

// What the shell tells about the user's presence and the machine's power:
// the notification state (SHQueryUserNotificationState), the last input's
// tick and the tick count (GetLastInputInfo, GetTickCount) and the power status
// (GetSystemPowerStatus). This system answers none of them, so each call
// fails with ERROR_CALL_NOT_IMPLEMENTED unless a test has set a simulated
// answer.
namespace quorvel::platform {

// QUERY_USER_NOTIFICATION_STATE.
inline constexpr int QUNS_NOT_PRESENT = 1;
inline constexpr int QUNS_BUSY = 2;
inline constexpr int QUNS_RUNNING_D3D_FULL_SCREEN = 3;
inline constexpr int QUNS_PRESENTATION_MODE = 4;
inline constexpr int QUNS_ACCEPTS_NOTIFICATIONS = 5;
inline constexpr int QUNS_QUIET_TIME = 6;
inline constexpr int QUNS_APP = 7;

Result<int> SHQueryUserNotificationState();
// GetLastInputInfo: the tick count (milliseconds, wrapping every 2^32) at
// the session's last keyboard or mouse input.
Result<std::uint32_t> GetLastInputInfo();
// GetTickCount: milliseconds since start, in 32 bits, so it wraps.
std::uint32_t GetTickCount();

// SYSTEM_POWER_STATUS as far as it is known: none where the system reports
// "unknown".
struct PowerStatus {
  std::optional<bool> on_battery;
  std::optional<int> battery_percent;
  std::optional<bool> saver_on;
};
Result<PowerStatus> GetSystemPowerStatus();

// Test seams: a simulated answer, or none for "cannot be read".
void set_simulated_notification_state(std::optional<int> state);
// The last input's tick and the tick count now; none: input cannot be read
// (the tick count then runs on its own).
struct InputTicks {
  std::uint32_t last_input;
  std::uint32_t now;
};
void set_simulated_input_ticks(std::optional<InputTicks> ticks);
void set_simulated_power_status(std::optional<PowerStatus> status);

}  // namespace quorvel::platform
