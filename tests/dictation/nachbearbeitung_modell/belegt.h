#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "dictation/engines/whispercpp/port.h"
#include "platform/result.h"

namespace quorvel::nachbearbeitung_modell {

// A foreign program on a port: a listening socket the test keeps open.
class Belegt {
 public:
  explicit Belegt(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 4) == 0;
  }
  ~Belegt() { ::close(fd_); }
  Belegt(const Belegt&) = delete;
  Belegt& operator=(const Belegt&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_;
  bool ok_ = false;
};

// Gives this login session an offset whose port a server can bind right
// now: nobody listens there, and no closed connection of an earlier run
// lingers on it either. Test processes running side by side start their
// search at different offsets: two of them finding the same free port
// would both bind it (the server allows shared ports for one user) and
// answer each other's requests.
inline void sitzung_mit_freiem_port() {
  const int anfang = static_cast<int>(::getpid() % 700);
  for (int i = 0; i < 700; ++i) {
    const int offset = 300 + (anfang + i) % 700;
    if (Belegt(8278 + offset).ok()) {
      whispercpp::set_sitzungs_quelle(
          [offset] { return platform::Result<std::uint32_t>::success(static_cast<std::uint32_t>(offset)); });
      return;
    }
  }
}

}  // namespace quorvel::nachbearbeitung_modell
