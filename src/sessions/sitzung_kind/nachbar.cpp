#include "sessions/sitzung_kind/nachbar.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/tcp.h"

namespace quorvel::sitzung_kind {

bool eigener_nutzer(int fd) noexcept {
  try {
    sockaddr_in wir{}, sie{};
    socklen_t n = sizeof wir, m = sizeof sie;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&wir), &n) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&sie), &m) != 0 || sie.sin_family != AF_INET ||
        sie.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
      return false;
    const int unser = ntohs(wir.sin_port), ihr = ntohs(sie.sin_port);
    const auto tabelle = platform::tcp_table();
    if (!tabelle.ok()) return false;
    // The peer's own row: its port is local there and ours is remote.
    for (const auto& z : tabelle.value)
      if (!z.listening && z.local_port == ihr && z.remote_port == unser) return z.uid && *z.uid == ::getuid();
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::sitzung_kind
