#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Plain TCP on 127.0.0.1 for the single-instance port: a listening socket,
// connections with time-outs. Every socket is closed on exec, so no child
// process inherits the guard.
namespace quorvel::start::netz {

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& anderer) noexcept : fd_(anderer.fd_) { anderer.fd_ = -1; }
  Socket& operator=(Socket&& anderer) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Bound to 127.0.0.1:port and listening (backlog 1), or the system's error.
std::error_code lauschen(int port, Socket& ergebnis);
// The real local port of a bound socket; 0 when unknown.
int lokaler_port(const Socket& socket);
// Waits for the next connection; an invalid socket when accepting failed.
Socket annehmen(const Socket& lauscher);

// Connects to 127.0.0.1:port within `frist`.
std::error_code verbinden(int port, std::chrono::milliseconds frist, Socket& ergebnis);
// Sends every byte; false on any error.
bool senden(const Socket& s, std::string_view bytes);
// Ends the sending side, so the peer reads the end.
void senden_beenden(const Socket& s);
// One read of at most `max` bytes within `frist`; empty on time-out, error or end.
std::string einmal_lesen(const Socket& s, std::size_t max, std::chrono::milliseconds frist);
// The same, telling the peer's end (empty) from a time-out or error (nullopt).
std::optional<std::string> einmal_empfangen(const Socket& s, std::size_t max, std::chrono::milliseconds frist);
// Reads up to and including the first line feed, at most `max` bytes, within
// `frist` in all; nullopt when no whole line came.
std::optional<std::string> zeile_lesen(const Socket& s, std::size_t max, std::chrono::milliseconds frist);
// Reads until the peer closes, at most `max` bytes, within `frist` in all,
// each read waiting at least 50 ms and taking at most 65536 bytes.
std::string bis_ende_lesen(const Socket& s, std::size_t max, std::chrono::milliseconds frist);

}  // namespace quorvel::start::netz
