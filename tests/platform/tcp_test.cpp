#include "platform/tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::platform {
namespace {

TEST(Tcp, FreePortReachabilityAndTheOwnerOfAListener) {
  auto port = free_loopback_port();
  ASSERT_TRUE(port.ok());
  EXPECT_FALSE(port_reachable("127.0.0.1", port.value, std::chrono::milliseconds(200)));
  // The listener takes a port of its own: a port found free can be taken by
  // a test beside this one before it is bound.
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = 0;
  a.sin6_addr = in6addr_any;  // dual stack: found in the IPv6 table
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t laenge = sizeof a;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &laenge), 0);
  port.value = ntohs(a.sin6_port);
  ASSERT_EQ(::listen(fd, 4), 0);
  EXPECT_TRUE(port_reachable("127.0.0.1", port.value, std::chrono::milliseconds(200)));
  auto table = tcp_table();
  ASSERT_TRUE(table.ok());
  bool gefunden = false;
  for (const auto& e : table.value) {
    if (e.listening && e.local_port == port.value) gefunden = e.pid == ::getpid();
  }
  EXPECT_TRUE(gefunden);
  EXPECT_TRUE(host_reachable("127.0.0.1", port.value, std::chrono::milliseconds(200)));
  EXPECT_TRUE(host_reachable("::1", port.value, std::chrono::milliseconds(200)));
  ::close(fd);
  EXPECT_FALSE(host_reachable("127.0.0.1", port.value, std::chrono::milliseconds(200)));
}

TEST(Tcp, AHostProbeWithoutHostOrWithAWrongPortTriesNothing) {
  EXPECT_FALSE(host_reachable("", 443, std::chrono::milliseconds(10)));
  EXPECT_FALSE(host_reachable("127.0.0.1", 70000, std::chrono::milliseconds(10)));
}

TEST(Tcp, WrongCallsRaise) {
  EXPECT_THROW(port_reachable("127.0.0.1", 65536, std::chrono::milliseconds(10)), std::invalid_argument);
  EXPECT_THROW(port_reachable("localhost", 80, std::chrono::milliseconds(10)), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::platform

namespace quorvel::platform {
namespace {

// A listener on 127.0.0.1 of the test's own port.
int hoerer(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  port = ntohs(a.sin_port);
  ::listen(fd, 4);
  return fd;
}

int verbinde(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? fd : -1;
}

TEST(TcpPeer, APeerOfTheOwnUserIsTakenAnotherUsersIsNot) {
  int port = 0;
  const int h = hoerer(port);
  const int c = verbinde(port);
  ASSERT_GE(c, 0);
  const int eigen = ::accept4(h, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_TRUE(loopback_peer_is_own_user(eigen));
  ::close(eigen);
  ::close(c);
  if (::geteuid() != 0) GTEST_SKIP() << "another user's peer needs root to switch users";
  int halt[2];
  ASSERT_EQ(::pipe(halt), 0);
  const pid_t kind = ::fork();
  if (kind == 0) {
    ::close(halt[1]);
    if (::setuid(65534) != 0) ::_exit(2);
    const int fd = verbinde(port);
    char b;
    // Stays connected until the test has looked.
    while (::read(halt[0], &b, 1) < 0) {
    }
    ::_exit(fd >= 0 ? 0 : 3);
  }
  ::close(halt[0]);
  const int fremd = ::accept4(h, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_FALSE(loopback_peer_is_own_user(fremd));
  ::close(halt[1]);
  int status = 0;
  ::waitpid(kind, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(fremd);
  ::close(h);
  EXPECT_FALSE(loopback_peer_is_own_user(-1));
}

}  // namespace
}  // namespace quorvel::platform
