#pragma once

#include <cstdint>
#include <vector>

#include "platform/result.h"

// The Windows logon session of this process and the session-change
// notifications of wtsapi32.
//
// This system has no Windows sessions. A logon session's job here, keeping
// one user's processes apart from another user's, is done by the user id:
// ProcessIdToSessionId answers it. Session notifications do not exist here;
// the registration succeeds and is recorded, and no message ever arrives.
namespace quorvel::platform {

inline constexpr std::uint32_t WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr std::uint32_t WTS_CONSOLE_CONNECT = 1;
inline constexpr std::uint32_t WTS_REMOTE_CONNECT = 3;
inline constexpr std::uint32_t WTS_SESSION_UNLOCK = 8;

// The part of a Windows MSG that native event filters read.
struct MSG {
  std::uintptr_t hwnd = 0;
  std::uint32_t message = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

// Like ProcessIdToSessionId(GetCurrentProcessId()). Windows separates the
// desktops of users signed in at once by session; here the user id does, so
// two users on one machine never share a port derived from it.
Result<std::uint32_t> current_session_id();

// Like WTSRegisterSessionNotification(hwnd, flags); 0 is no window.
Result<bool> WTSRegisterSessionNotification(std::uintptr_t hwnd, std::uint32_t flags);

// The window handles registered so far, oldest first.
std::vector<std::uintptr_t> registered_session_windows();

}  // namespace quorvel::platform
