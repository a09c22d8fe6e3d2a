#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// A per-user message channel between processes of one machine, in the role
// Windows gives a named pipe: a local socket in the abstract namespace, so the
// first process to take a name owns it and a process that dies leaves no file
// behind. Messages carry a 4-byte length; both ends check that the peer runs
// under the own user; every wait has a deadline.
namespace quorvel::platform::kanal {

using Uhr = std::chrono::steady_clock;

enum class Lesefehler { KEINER, ZEIT, ZU_LANG, ENDE, FEHLER };

class Verbindung {
 public:
  explicit Verbindung(int fd) noexcept : fd_(fd) {}
  ~Verbindung();
  Verbindung(Verbindung&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Verbindung& operator=(Verbindung&&) = delete;
  Verbindung(const Verbindung&) = delete;

  // The user id of the other end; none when the system cannot tell.
  std::optional<uid_t> peer_uid() const noexcept;
  // One whole message before `bis`; false on any fault or when time ran out.
  bool schreiben(std::string_view nachricht, Uhr::time_point bis) noexcept;
  // One message of at most `hoechstens` bytes before `bis`. A longer one is
  // ZU_LANG and is not read; a peer that closes is ENDE.
  std::optional<std::string> lesen(std::size_t hoechstens, Uhr::time_point bis, Lesefehler* grund = nullptr) noexcept;

 private:
  int fd_ = -1;
};

class Hoerer {
 public:
  ~Hoerer();
  Hoerer(const Hoerer&) = delete;
  Hoerer& operator=(const Hoerer&) = delete;

  // Takes `name` for this process; none when another process holds it or the
  // system refuses.
  static std::unique_ptr<Hoerer> oeffnen(const std::string& name) noexcept;
  // The next client of the own user, waiting until `wecken` was called (then
  // none). Clients of other users are closed unanswered and not handed out.
  // A fault of the listener also gives none, and `kaputt()` turns true.
  std::optional<Verbindung> annehmen() noexcept;
  // Wakes a waiting `annehmen` and every later one, which then gives the
  // name up; the destructor gives it up in any case.
  void schliessen() noexcept;
  bool kaputt() const noexcept { return kaputt_.load(); }

 private:
  Hoerer(int fd, int wecker) noexcept : fd_(fd), wecker_(wecker) {}
  void freigeben() noexcept;
  std::mutex m_;
  int fd_;
  int wecker_;
  std::atomic<bool> kaputt_{false};
};

// Connects to the holder of `name`. A name nobody holds fails at once; while
// the holder's queue is full, tries again until `bis`. A holder of another
// user counts as no holder.
std::optional<Verbindung> verbinden(const std::string& name, Uhr::time_point bis) noexcept;

}  // namespace quorvel::platform::kanal
