#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/notifications.h"

namespace quorvel::platform::dbus {
class Connection;
}

// A client of the desktop's notification server on one bus.
namespace quorvel::platform::linux_desktop {

class NoticeClient {
 public:
  // How long the server may take to answer one call. A server that did not
  // answer is not asked whether it holds notices back until it answered a
  // notice again.
  static constexpr int ANTWORT_MS = 1000;
  // `why`: the reason when no server took it.
  using Done = std::function<void(std::optional<unsigned> id, const std::string& why)>;

  // On the bus at `bus_address`; nothing is connected before the first call.
  explicit NoticeClient(std::string bus_address);
  ~NoticeClient();
  NoticeClient(const NoticeClient&) = delete;
  NoticeClient& operator=(const NoticeClient&) = delete;

  // The id the server gave the notice; none when no server took it.
  std::optional<unsigned> show(const Notice& notice, const ProgramIdentity& identity);
  // The same without waiting: the notices go out one after the other on a
  // thread of the client's own, which then calls `done` (if set).
  void show_async(const Notice& notice, const ProgramIdentity& identity, Done done);
  // The server's capabilities as it named them (read once).
  std::vector<std::string> capabilities();
  std::optional<bool> inhibited();
  // Why the last call failed, for the one log line.
  std::string last_failure() const;

 private:
  std::shared_ptr<dbus::Connection> verbindung();
  void senden(std::stop_token stop);

  const std::string adresse_;
  mutable std::mutex mutex_;
  std::shared_ptr<dbus::Connection> c_;
  std::optional<std::vector<std::string>> faehig_;
  bool stumm_ = false;  // a server that did not answer within the bound
  std::string fehler_;

  struct Auftrag {
    Notice notice;
    ProgramIdentity identity;
    Done done;
  };
  std::mutex schlange_mutex_;
  std::condition_variable_any schlange_cv_;
  std::deque<Auftrag> schlange_;
  std::jthread sender_;  // last: it goes first
};

// The body as a server that reads markup shows it as plain text.
std::string markup_escaped(const std::string& text);

}  // namespace quorvel::platform::linux_desktop
