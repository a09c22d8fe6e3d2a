#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// For benches that run the whole program in their own process.
namespace quorvel::bench {

// A port nobody listens on now, for the program's single-instance listener.
inline int freier_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&adresse), &laenge) == 0) {
    port = ntohs(adresse.sin_port);
  }
  ::close(fd);
  return port;
}

// What every such bench sets before the program starts: the software Qt
// Quick back end, the mark of a measurement run (no real clipboard, no crash
// restart), and a single-instance port of its own.
inline void programm_umgebung() {
  ::setenv("QT_QUICK_BACKEND", "software", 1);
  ::setenv("QUORVEL_SCHREIBSPERRE", "1", 1);
  ::setenv("QUORVEL_SINGLE_PORT", std::to_string(freier_port()).c_str(), 1);
}

// The program's last writers (its log, the usage sampler) outlive its
// return: the measurement runs in a child, and the caller's data folders go
// only once that has ended. Returns the child's exit status.
template <typename Messung>
int im_kind(Messung&& messung) {
  std::fflush(stdout);
  if (const pid_t kind = ::fork(); kind != 0) {
    int status = 1;
    if (kind < 0 || ::waitpid(kind, &status, 0) != kind) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  std::exit(messung());
}

}  // namespace quorvel::bench
