#include "app/start/lokales_netz.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvel::start::netz {
namespace {

using Uhr = std::chrono::steady_clock;

std::error_code letzter() { return {errno, std::system_category()}; }

sockaddr_in adresse(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

bool warten(int fd, short ereignis, std::chrono::milliseconds frist) {
  pollfd p{fd, ereignis, 0};
  int n;
  do {
    n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, frist.count())));
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

std::chrono::milliseconds rest(Uhr::time_point ende) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now());
}

}  // namespace

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

Socket& Socket::operator=(Socket&& anderer) noexcept {
  if (this != &anderer) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = anderer.fd_;
    anderer.fd_ = -1;
  }
  return *this;
}

std::error_code lauschen(int port, Socket& ergebnis) {
  if (port <= 0 || port > 65535) return std::make_error_code(std::errc::invalid_argument);
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return letzter();
  sockaddr_in a = adresse(port);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return letzter();
  if (::listen(s.fd(), 1) != 0) return letzter();
  ergebnis = std::move(s);
  return {};
}

int lokaler_port(const Socket& socket) {
  sockaddr_in a{};
  socklen_t laenge = sizeof(a);
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&a), &laenge) != 0) return 0;
  return ntohs(a.sin_port);
}

Socket annehmen(const Socket& lauscher) {
  int fd;
  do {
    fd = ::accept4(lauscher.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
  return Socket(fd);
}

std::error_code verbinden(int port, std::chrono::milliseconds frist, Socket& ergebnis) {
  if (port <= 0 || port > 65535) return std::make_error_code(std::errc::invalid_argument);
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s) return letzter();
  sockaddr_in a = adresse(port);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    if (errno != EINPROGRESS) return letzter();
    if (!warten(s.fd(), POLLOUT, frist)) return std::make_error_code(std::errc::timed_out);
    int fehler = 0;
    socklen_t laenge = sizeof(fehler);
    ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &fehler, &laenge);
    if (fehler != 0) return {fehler, std::system_category()};
  }
  ::fcntl(s.fd(), F_SETFL, ::fcntl(s.fd(), F_GETFL) & ~O_NONBLOCK);
  ergebnis = std::move(s);
  return {};
}

bool senden(const Socket& s, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(s.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void senden_beenden(const Socket& s) { ::shutdown(s.fd(), SHUT_WR); }

std::string einmal_lesen(const Socket& s, std::size_t max, std::chrono::milliseconds frist) {
  return einmal_empfangen(s, max, frist).value_or("");
}

std::optional<std::string> einmal_empfangen(const Socket& s, std::size_t max, std::chrono::milliseconds frist) {
  std::string puffer(max, '\0');
  if (!warten(s.fd(), POLLIN, frist)) return std::nullopt;
  ssize_t n = ::recv(s.fd(), puffer.data(), puffer.size(), 0);
  if (n < 0) return std::nullopt;
  puffer.resize(static_cast<std::size_t>(n));
  return puffer;
}

std::optional<std::string> zeile_lesen(const Socket& s, std::size_t max, std::chrono::milliseconds frist) {
  auto ende = Uhr::now() + frist;
  std::string zeile;
  char c;
  while (zeile.size() < max) {
    if (!warten(s.fd(), POLLIN, rest(ende))) return std::nullopt;
    if (::recv(s.fd(), &c, 1, 0) != 1) return std::nullopt;
    zeile += c;
    if (c == '\n') return zeile;
  }
  return std::nullopt;
}

std::string bis_ende_lesen(const Socket& s, std::size_t max, std::chrono::milliseconds frist) {
  auto ende = Uhr::now() + frist;
  std::string gelesen;
  while (gelesen.size() < max) {
    auto warte = std::max(rest(ende), std::chrono::milliseconds(50));
    if (Uhr::now() >= ende && gelesen.size() > 0) break;
    std::string stueck = einmal_lesen(s, std::min<std::size_t>(65536, max - gelesen.size()), warte);
    if (stueck.empty()) break;
    gelesen += stueck;
    if (Uhr::now() >= ende) break;
  }
  return gelesen;
}

}  // namespace quorvel::start::netz
