#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct DBusConnection;
struct DBusMessage;

// The desktop's buses over libdbus: a private connection per user, calls
// that wait a bounded time, and a listener thread for signals. No toolkit
// event loop is needed, so the platform's facilities use it from any thread.
namespace quorvel::platform::dbus {

// The session bus's address as it is now (libdbus keeps the first one it saw
// for the whole process); empty when there is none.
std::string session_address();
// The system bus's address: DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
std::string system_address();

// A message owned here; null when absent.
class Message {
 public:
  Message() = default;
  explicit Message(DBusMessage* m) : m_(m) {}
  Message(Message&& o) noexcept : m_(o.m_) { o.m_ = nullptr; }
  Message& operator=(Message&& o) noexcept;
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  ~Message();
  DBusMessage* get() const { return m_; }
  explicit operator bool() const { return m_ != nullptr; }

 private:
  DBusMessage* m_ = nullptr;
};

// What a reply or signal carries, as far as the facilities read it.
struct Value {
  enum class Kind { None, Bool, Int, Double, String, Strings } kind = Kind::None;
  bool b = false;
  std::int64_t i = 0;
  double d = 0.0;
  std::string s;
  std::vector<std::string> strings;
};

// The message's arguments, variants unpacked; arrays of strings as one value.
std::vector<Value> arguments(DBusMessage* m);

class Connection {
 public:
  // A private connection to the bus at `address`; null (with the reason in
  // `why`) when the address is empty or the bus cannot be reached.
  static std::shared_ptr<Connection> open(const std::string& address, std::string* why = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends `call` and waits at most `timeout_ms` for the answer. Null with the
  // reason in `why` for an error answer, a time-out or a lost bus.
  Message call(const Message& call, int timeout_ms, std::string* why = nullptr);
  // Sends without waiting for an answer (signals, calls that need none).
  bool send(const Message& message);
  bool connected() const;

  // Calls `on_signal` on a thread of the connection's own for every signal
  // that matches one of `rules` (D-Bus match rules). The thread ends with the
  // connection; the bus going away ends it too, after `on_lost` ran once.
  bool listen(const std::vector<std::string>& rules, std::function<void(DBusMessage*)> on_signal,
              std::function<void()> on_lost = {});

  DBusConnection* raw() const { return c_; }

 private:
  explicit Connection(DBusConnection* c) : c_(c) {}
  DBusConnection* c_;
  mutable std::mutex mutex_;  // one caller at a time besides the listener
  std::atomic<bool> stop_{false};
  std::thread listener_;
  std::function<void(DBusMessage*)> on_signal_;
  std::function<void()> on_lost_;
};

// A method call; null when out of memory.
Message method_call(const char* destination, const char* path, const char* interface, const char* method);

}  // namespace quorvel::platform::dbus
