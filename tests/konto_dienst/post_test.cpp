#include "konto/post.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "data_folders.h"
#include "konto/dienst.h"

namespace quorvel::konto {
namespace {

// Just enough SMTP for one mail: it answers every command and keeps what
// came after DATA.
class FakeSmtp {
 public:
  FakeSmtp() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    faden_ = std::thread([this] { bedienen(); });
  }
  ~FakeSmtp() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    faden_.join();
  }
  int port() const { return port_; }
  // Valid once the sender has quit.
  const std::string& daten() {
    faden_.join();
    faden_ = std::thread([] {});
    return daten_;
  }

 private:
  void bedienen() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    const auto sagen = [c](const std::string& s) { (void)!write(c, s.data(), s.size()); };
    sagen("220 fake\r\n");
    std::string puffer;
    bool in_daten = false;
    char b[4096];
    for (ssize_t n; (n = read(c, b, sizeof b)) > 0;) {
      puffer.append(b, static_cast<size_t>(n));
      for (size_t ende; (ende = puffer.find("\r\n")) != std::string::npos;) {
        const std::string zeile = puffer.substr(0, ende);
        puffer.erase(0, ende + 2);
        if (in_daten) {
          if (zeile == ".") {
            in_daten = false;
            sagen("250 ok\r\n");
          } else {
            daten_ += zeile + "\n";
          }
        } else if (zeile.rfind("DATA", 0) == 0) {
          in_daten = true;
          sagen("354 go\r\n");
        } else if (zeile.rfind("QUIT", 0) == 0) {
          sagen("221 bye\r\n");
          close(c);
          return;
        } else {
          sagen("250 ok\r\n");
        }
      }
    }
    close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::string daten_;
  std::thread faden_;
};

TEST(Post, SendsThroughSmtpWhenConfigured) {
  FakeSmtp smtp;
  Einstellungen e;
  e.datenordner = quorvel::testing::fresh_directory("smtp");
  e.smtp_url = "smtp://127.0.0.1:" + std::to_string(smtp.port());
  Post post(e);
  ASSERT_TRUE(post.senden("ana@example.org", "Grüße", "Zeile eins\r\nZeile zwei"));
  const std::string& d = smtp.daten();
  EXPECT_NE(d.find("To: ana@example.org"), std::string::npos) << d;
  EXPECT_NE(d.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?="), std::string::npos) << d;
  EXPECT_NE(d.find("Zeile zwei"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(e.datenordner / "outbox"));
}

TEST(Post, WritesAnEmlIntoTheOutboxOtherwise) {
  Einstellungen e;
  e.datenordner = quorvel::testing::fresh_directory("outbox");
  Post post(e);
  ASSERT_TRUE(post.senden("bo@example.org", "Betreff", "Text"));
  int anzahl = 0;
  for (const auto& datei : std::filesystem::directory_iterator(post.ausgang())) {
    EXPECT_EQ(datei.path().extension(), ".eml");
    ++anzahl;
  }
  EXPECT_EQ(anzahl, 1);
}

}  // namespace
}  // namespace quorvel::konto
