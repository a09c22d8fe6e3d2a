#include "platform/lokaler_kanal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

namespace quorvel::platform::kanal {
namespace {

constexpr int WARTESCHLANGE = 64;

bool adresse(const std::string& name, sockaddr_un& a, socklen_t& laenge) {
  std::memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  // The leading zero byte puts the name in the abstract namespace.
  if (name.empty() || name.size() + 1 > sizeof a.sun_path) return false;
  std::memcpy(a.sun_path + 1, name.data(), name.size());
  laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

int rest_ms(Uhr::time_point bis) {
  auto rest = std::chrono::ceil<std::chrono::milliseconds>(bis - Uhr::now()).count();
  if (rest <= 0) return 0;
  return rest > 60'000 ? 60'000 : static_cast<int>(rest);
}

// Waits for `ereignis` on fd; false when the time ran out or the fd failed.
bool warten(int fd, short ereignis, Uhr::time_point bis) {
  for (;;) {
    pollfd p{fd, ereignis, 0};
    const int ms = rest_ms(bis);
    const int n = ::poll(&p, 1, ms);
    if (n > 0) return (p.revents & ereignis) != 0 || (p.revents & (POLLHUP | POLLERR)) != 0;
    if (n == 0) {
      if (Uhr::now() >= bis) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

std::optional<uid_t> uid_von(int fd) {
  ucred c{};
  socklen_t l = sizeof c;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &l) != 0) return std::nullopt;
  return c.uid;
}

bool eigener(int fd) {
  auto uid = uid_von(fd);
  return uid && *uid == ::geteuid();
}

}  // namespace

Verbindung::~Verbindung() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<uid_t> Verbindung::peer_uid() const noexcept { return uid_von(fd_); }

bool Verbindung::schreiben(std::string_view nachricht, Uhr::time_point bis) noexcept {
  if (fd_ < 0 || nachricht.size() > UINT32_MAX) return false;
  const auto n = static_cast<std::uint32_t>(nachricht.size());
  std::string rahmen{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)};
  try {
    rahmen.append(nachricht);
  } catch (...) {
    return false;
  }
  std::size_t weg = 0;
  while (weg < rahmen.size()) {
    if (!warten(fd_, POLLOUT, bis)) return false;
    const ssize_t w = ::send(fd_, rahmen.data() + weg, rahmen.size() - weg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    weg += static_cast<std::size_t>(w);
  }
  return true;
}

std::optional<std::string> Verbindung::lesen(std::size_t hoechstens, Uhr::time_point bis, Lesefehler* grund) noexcept {
  auto fehler = [&](Lesefehler g) -> std::optional<std::string> {
    if (grund) *grund = g;
    return std::nullopt;
  };
  if (grund) *grund = Lesefehler::KEINER;
  if (fd_ < 0) return fehler(Lesefehler::FEHLER);
  auto genau = [&](char* ziel, std::size_t laenge) -> Lesefehler {
    std::size_t da = 0;
    while (da < laenge) {
      if (!warten(fd_, POLLIN, bis)) return Lesefehler::ZEIT;
      const ssize_t r = ::recv(fd_, ziel + da, laenge - da, MSG_DONTWAIT);
      if (r == 0) return Lesefehler::ENDE;
      if (r < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return Lesefehler::FEHLER;
      }
      da += static_cast<std::size_t>(r);
    }
    return Lesefehler::KEINER;
  };
  unsigned char kopf[4];
  if (auto g = genau(reinterpret_cast<char*>(kopf), 4); g != Lesefehler::KEINER) return fehler(g);
  const std::size_t n = (std::size_t{kopf[0]} << 24) | (std::size_t{kopf[1]} << 16) | (std::size_t{kopf[2]} << 8) |
                        std::size_t{kopf[3]};
  if (n > hoechstens) return fehler(Lesefehler::ZU_LANG);
  try {
    std::string inhalt(n, '\0');
    if (auto g = genau(inhalt.data(), n); g != Lesefehler::KEINER) return fehler(g);
    return inhalt;
  } catch (...) {
    return fehler(Lesefehler::FEHLER);
  }
}

std::unique_ptr<Hoerer> Hoerer::oeffnen(const std::string& name) noexcept {
  sockaddr_un a;
  socklen_t laenge = 0;
  if (!adresse(name, a, laenge)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), laenge) != 0 || ::listen(fd, WARTESCHLANGE) != 0) {
    ::close(fd);
    return nullptr;
  }
  const int wecker = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wecker < 0) {
    ::close(fd);
    return nullptr;
  }
  try {
    return std::unique_ptr<Hoerer>(new Hoerer(fd, wecker));
  } catch (...) {
    ::close(fd);
    ::close(wecker);
    return nullptr;
  }
}

Hoerer::~Hoerer() {
  freigeben();
  ::close(wecker_);
}

void Hoerer::freigeben() noexcept {
  std::lock_guard l(m_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void Hoerer::schliessen() noexcept {
  const std::uint64_t eins = 1;
  [[maybe_unused]] auto w = ::write(wecker_, &eins, sizeof eins);
}

std::optional<Verbindung> Hoerer::annehmen() noexcept {
  for (;;) {
    int fd;
    {
      std::lock_guard l(m_);
      fd = fd_;
    }
    if (fd < 0) return std::nullopt;
    pollfd p[2] = {{wecker_, POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = ::poll(p, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      kaputt_ = true;
      return std::nullopt;
    }
    if (p[0].revents != 0) {
      freigeben();
      return std::nullopt;
    }
    if (p[1].revents & (POLLERR | POLLNVAL)) {
      kaputt_ = true;
      return std::nullopt;
    }
    const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
      kaputt_ = true;
      return std::nullopt;
    }
    if (!eigener(c)) {
      ::close(c);
      continue;
    }
    return Verbindung(c);
  }
}

std::optional<Verbindung> verbinden(const std::string& name, Uhr::time_point bis) noexcept {
  sockaddr_un a;
  socklen_t laenge = 0;
  if (!adresse(name, a, laenge)) return std::nullopt;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), laenge) == 0) {
      if (!eigener(fd)) {
        ::close(fd);
        return std::nullopt;
      }
      return Verbindung(fd);
    }
    const int e = errno;
    ::close(fd);
    // A full queue of a holder that is still there: wait a little, as a
    // client of a busy Windows pipe waits for a free instance.
    if (e != EAGAIN || Uhr::now() >= bis) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace quorvel::platform::kanal
