#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/notifications.h"

namespace quorvel::platform::dbus {
class Connection;
}

// A client of the desktop's notification server on one bus.
namespace quorvel::platform::linux_desktop {

class NoticeClient {
 public:
  // How long the server may take to answer one call; a server that never
  // answers costs this once, then the client stays quiet.
  static constexpr int ANTWORT_MS = 1000;

  // On the bus at `bus_address`; nothing is connected before the first call.
  explicit NoticeClient(std::string bus_address);

  // The id the server gave the notice; none when no server took it.
  std::optional<unsigned> show(const Notice& notice, const ProgramIdentity& identity);
  // The server's capabilities as it named them (read once).
  std::vector<std::string> capabilities();
  std::optional<bool> inhibited();
  // Why the last call failed, for the one log line.
  std::string last_failure() const;

 private:
  std::shared_ptr<dbus::Connection> verbindung();

  const std::string adresse_;
  mutable std::mutex mutex_;
  std::shared_ptr<dbus::Connection> c_;
  std::optional<std::vector<std::string>> faehig_;
  bool stumm_ = false;  // a server that did not answer within the bound
  std::string fehler_;
};

// The body as a server that reads markup shows it as plain text.
std::string markup_escaped(const std::string& text);

}  // namespace quorvel::platform::linux_desktop
