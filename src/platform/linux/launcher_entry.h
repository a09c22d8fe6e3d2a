#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quorvel::platform::dbus {
class Connection;
}

// A taskbar button's progress on Linux desktops: the
// com.canonical.Unity.LauncherEntry signal that docks and task managers of
// several desktops read, keyed by the program's desktop entry.
namespace quorvel::platform::linux_desktop {

class LauncherEntry {
 public:
  // Null when the session bus at `bus_address` cannot be reached.
  static std::unique_ptr<LauncherEntry> open(const std::string& bus_address, const std::string& desktop_id);
  ~LauncherEntry();

  // The share done, shown with the state set last.
  bool set_value(std::uint64_t completed, std::uint64_t total);
  // A TBPF flag: none hides the bar, an error also asks for attention, an
  // indeterminate one shows the bar without a share.
  bool set_state(int flag);

  const std::string& app_uri() const { return uri_; }

 private:
  LauncherEntry() = default;
  bool senden();

  std::shared_ptr<dbus::Connection> c_;
  std::string uri_;
  std::mutex mutex_;
  double anteil_ = 0.0;
  int flag_ = 0;
};

}  // namespace quorvel::platform::linux_desktop
