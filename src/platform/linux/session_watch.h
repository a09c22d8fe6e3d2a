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
namespace quorvel::platform::linux_desktop {

class SessionWatch {
 public:
  using OnChange = std::function<void(std::uint32_t wts_code)>;

  // Null when neither bus offers anything to watch. `on_change` runs on a
  // thread of the watch's own.
  static std::unique_ptr<SessionWatch> start(const std::string& system_bus, const std::string& session_bus,
                                             OnChange on_change);
  ~SessionWatch();

  // "logind <session path>" or "screensaver": what is watched.
  const std::string& source() const { return source_; }

 private:
  SessionWatch() = default;
  std::shared_ptr<dbus::Connection> c_;
  std::string source_;
};

}  // namespace quorvel::platform::linux_desktop
