#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace quorvel::testing {

// A listening TCP socket on 127.0.0.1, at the given port or at one the
// system picks (0), for the fakes and the stand-ins of "someone else holds
// this port". fd is -1 when the socket could not be had.
struct LoopbackLauscher {
  int fd = -1;
  std::uint16_t port = 0;
};

inline LoopbackLauscher loopback_lauschen(int rueckstau = 1, std::uint16_t port = 0, bool wiederverwenden = false) {
  LoopbackLauscher l;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return l;
  if (wiederverwenden) {
    const int ja = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, rueckstau) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &laenge) != 0) {
    ::close(fd);
    return l;
  }
  l.fd = fd;
  l.port = ntohs(a.sin_port);
  return l;
}

}  // namespace quorvel::testing
