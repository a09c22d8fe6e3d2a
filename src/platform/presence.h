#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/result.h"

// What the shell tells about the user's presence and the machine's power:
// the notification state (SHQueryUserNotificationState), the last input's
// tick and the tick count (GetLastInputInfo, GetTickCount) and the power status
// (GetSystemPowerStatus). On this system the desktop answers: the idle time
// and a full-screen focused window from the desktop backend (X11), do not
// disturb from the notification server, the power status from UPower, else
// the kernel's power supplies. What none of them knows fails with
// ERROR_CALL_NOT_IMPLEMENTED. Test and measurement runs get only the
// simulated answers a test has set.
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

// What a desktop backend knows of the user's presence: milliseconds since
// the last keyboard or mouse input, and whether the focused window fills its
// screen; none where it cannot tell.
struct DesktopPresence {
  std::function<std::optional<std::uint32_t>()> idle_ms;
  std::function<std::optional<bool>()> focused_full_screen;
};
void register_desktop_presence(DesktopPresence presence);

// The notification state from what the desktop tells: a full-screen window
// or a server holding notices back is busy, neither is "accepts"; unknown
// when either cannot be told and the other does not already say busy.
std::optional<int> notification_state_from(std::optional<bool> full_screen, std::optional<bool> inhibited);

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
