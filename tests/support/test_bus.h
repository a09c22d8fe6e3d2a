#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "ci_pflicht.h"

struct DBusConnection;
struct DBusMessage;

// A message bus of the tests' own: a private dbus-daemon on a socket in a
// folder of its own, and small services on it that the tests write
// themselves (a notification server, a logind, a UPower, a file manager).
// The program's real backends talk to it through its address.
namespace quorvel::testing {

class TestBus {
 public:
  // Starts the daemon; null with the reason in `why_not` when it cannot.
  static std::unique_ptr<TestBus> start(std::string& why_not);
  ~TestBus();
  TestBus(const TestBus&) = delete;
  TestBus& operator=(const TestBus&) = delete;

  const std::string& address() const { return address_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Ends the daemon at once: every connection to it is lost.
  void kill();

 private:
  TestBus() = default;
  std::filesystem::path folder_;
  std::string address_;
  std::shared_ptr<platform::Child> daemon_;
};

// One service: a connection that owns `name` and answers method calls on a
// thread of its own. The handler gets each call and returns the reply
// (dbus_message_new_method_return or an error), or null to leave the caller
// without an answer.
class TestService {
 public:
  using Handler = std::function<DBusMessage*(DBusMessage* call)>;
  // Null when the bus cannot be reached or the name not taken.
  static std::unique_ptr<TestService> start(const std::string& address, const std::string& name, Handler handler);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // Sends `signal` (taken over) from this service's connection.
  bool emit(DBusMessage* signal);
  // "Interface.Member" of every call so far, oldest first.
  std::vector<std::string> calls() const;

 private:
  TestService() = default;
  DBusConnection* c_ = nullptr;
  Handler handler_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

inline bool test_bus_required() { return im_ci(); }

}  // namespace quorvel::testing

// Ends the current test when `bus` is null: a skip with `why_not`, or a
// failure under CI, where the packages are installed.
#define QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, why_not)                        \
  do {                                                                     \
    if (!(bus)) {                                                          \
      if (::quorvel::testing::test_bus_required()) FAIL() << (why_not);    \
      GTEST_SKIP() << (why_not);                                           \
    }                                                                      \
  } while (false)
