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
// screensaver; sleep and shutdown, held back until the program has saved
// what it must) once a window registers; test and measurement runs record the
// registration and watch nothing.
namespace quorvel::platform {

inline constexpr std::uint32_t WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr std::uint32_t WTS_CONSOLE_CONNECT = 1;
inline constexpr std::uint32_t WTS_REMOTE_CONNECT = 3;
inline constexpr std::uint32_t WTS_SESSION_LOGOFF = 6;
inline constexpr std::uint32_t WTS_SESSION_LOCK = 7;
inline constexpr std::uint32_t WTS_SESSION_UNLOCK = 8;

// The session-end and power messages every top-level window gets.
inline constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
inline constexpr std::uint32_t WM_ENDSESSION = 0x0016;
inline constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
inline constexpr std::uintptr_t PBT_APMSUSPEND = 4;
inline constexpr std::uintptr_t PBT_APMRESUMEAUTOMATIC = 18;
inline constexpr std::intptr_t ENDSESSION_LOGOFF = static_cast<std::intptr_t>(0x80000000u);

// Like ProcessIdToSessionId(GetCurrentProcessId()). Windows separates the
// desktops of users signed in at once by session; here the user id does, so
// two users on one machine never share a port derived from it.
Result<std::uint32_t> current_session_id();

// Like WTSRegisterSessionNotification(hwnd, flags); 0 is no window.
Result<bool> WTSRegisterSessionNotification(std::uintptr_t hwnd, std::uint32_t flags);

// The window handles registered so far, oldest first.
std::vector<std::uintptr_t> registered_session_windows();

// Hands a message to the registered windows' native filters. The toolkit
// sets it: it is called on the watch's own thread and must carry the message
// over to the thread that owns the windows; with `wait` it returns only once
// the filters have run (or after a bound of its own), as Windows waits for a
// window's answer to a session end. Without it the messages are dropped.
using SessionMessageDelivery = std::function<void(const MSG& msg, bool wait)>;
void set_session_message_delivery(SessionMessageDelivery deliver);

// One change as the desktop reported it: a message to every registered
// window, through the delivery.
void deliver_session_change(std::uint32_t wts_code);

// A session end or sleep as the desktop announced it (WM_QUERYENDSESSION,
// WM_ENDSESSION, WM_POWERBROADCAST): to every registered window, returning
// once each has handled it.
void deliver_session_end(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

}  // namespace quorvel::platform
