#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace quorvel::testing {

// A listening TCP socket of this test process: a "foreign program" on a port.
class Lauscher {
 public:
  explicit Lauscher(int port, const std::string& adresse = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int ja = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, adresse.c_str(), &a.sin_addr);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0;
  }
  ~Lauscher() { ::close(fd_); }
  Lauscher(const Lauscher&) = delete;
  Lauscher& operator=(const Lauscher&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

}  // namespace quorvel::testing
