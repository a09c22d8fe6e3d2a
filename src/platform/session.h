#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/result.h"
#include "platform/gui_api.h"

// The Windows logon session of this process and the session-change
// notifications of wtsapi32.
//
// This system has no Windows sessions. A logon session's job here, keeping
// one user's processes apart from another user's, is done by the user id:
// ProcessIdToSessionId answers it. Session notifications come from the
// desktop (logind's lock, unlock, sleep and session end, else the
// screensaver) once a window registers; test and measurement runs record the
// registration and watch nothing.
namespace quorvel::platform {

inline constexpr std::uint32_t WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr std::uint32_t WTS_CONSOLE_CONNECT = 1;
inline constexpr std::uint32_t WTS_REMOTE_CONNECT = 3;
inline constexpr std::uint32_t WTS_SESSION_LOGOFF = 6;
inline constexpr std::uint32_t WTS_SESSION_LOCK = 7;
inline constexpr std::uint32_t WTS_SESSION_UNLOCK = 8;

// Like ProcessIdToSessionId(GetCurrentProcessId()). Windows separates the
// desktops of users signed in at once by session; here the user id does, so
// two users on one machine never share a port derived from it.
Result<std::uint32_t> current_session_id();

// Like WTSRegisterSessionNotification(hwnd, flags); 0 is no window.
Result<bool> WTSRegisterSessionNotification(std::uintptr_t hwnd, std::uint32_t flags);

// The window handles registered so far, oldest first.
std::vector<std::uintptr_t> registered_session_windows();

// Hands a WM_WTSSESSION_CHANGE to the registered windows' native filters.
// The toolkit sets it: it is called on the watch's own thread and must carry
// the message over to the thread that owns the windows. Without it the
// changes are dropped.
using SessionMessageDelivery = std::function<void(const MSG& msg)>;
void set_session_message_delivery(SessionMessageDelivery deliver);

// One change as the desktop reported it: a message to every registered
// window, through the delivery.
void deliver_session_change(std::uint32_t wts_code);

}  // namespace quorvel::platform
