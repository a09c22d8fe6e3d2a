#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvel::platform::dbus {
class Connection;
}

// Session changes of the desktop as the session-change codes of wtsapi32:
// logind's Lock and Unlock of this process's session and the manager's
// PrepareForSleep and SessionRemoved on the system bus; where logind is
// absent, the screensaver's ActiveChanged on the session bus.
// Sleep and shutdown also come as the messages Windows sends for them
// (WM_POWERBROADCAST with PBT_APMSUSPEND, WM_ENDSESSION), under a delay
// inhibitor of logind's that holds them back until the handler returned.
namespace quorvel::platform::linux_desktop {

class SessionWatch {
 public:
  using OnChange = std::function<void(std::uint32_t wts_code)>;
  // A session-end or power message; the sleep or shutdown waits until it
  // returns.
  using OnEnd = std::function<void(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)>;

  // Null when neither bus offers anything to watch. Both callbacks run on a
  // thread of the watch's own.
  static std::unique_ptr<SessionWatch> start(const std::string& system_bus, const std::string& session_bus,
                                             OnChange on_change, OnEnd on_end = {});
  ~SessionWatch();

  // "logind <session path>" or "screensaver": what is watched.
  const std::string& source() const { return source_; }

 private:
  struct Sperre;
  SessionWatch() = default;
  std::shared_ptr<Sperre> sperre_;
  std::shared_ptr<dbus::Connection> c_;
  std::string source_;
};

}  // namespace quorvel::platform::linux_desktop
