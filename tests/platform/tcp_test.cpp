#include "platform/tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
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
