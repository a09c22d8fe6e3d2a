#include "sessions/sitzung_kind/nachbar.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel::sitzung_kind {
namespace {

struct Lauscher {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  Lauscher() {
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  }
  ~Lauscher() { ::close(fd); }
};

TEST(Nachbar, OurOwnUserOnBothEnds) {
  Lauscher l;
  const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&l.a), sizeof l.a), 0);
  const int s = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_TRUE(eigener_nutzer(s));
  EXPECT_TRUE(eigener_nutzer(c));
  EXPECT_FALSE(eigener_nutzer(l.fd));  // a listener has no peer
  ::close(c);
  ::close(s);
}

TEST(Nachbar, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Lauscher l;
  int rohr[2];
  ASSERT_EQ(::pipe(rohr), 0);
  const pid_t kind = ::fork();
  if (kind == 0) {
    ::close(rohr[1]);
    if (::setuid(65534) != 0) ::_exit(1);
    const int c = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(c, reinterpret_cast<sockaddr*>(&l.a), sizeof l.a) != 0) ::_exit(2);
    char x;
    [[maybe_unused]] auto r = ::read(rohr[0], &x, 1);  // hold the connection until told
    ::_exit(0);
  }
  ::close(rohr[0]);
  const int s = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(s, 0);
  EXPECT_FALSE(eigener_nutzer(s));
  ::close(rohr[1]);
  ::close(s);
  int status = 0;
  ::waitpid(kind, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quorvel::sitzung_kind
