#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

// A raw HTTP client on 127.0.0.1, for tests that must send what no proper
// client sends (wrong framing, a body cut short) and see the answers'
// exact bytes.
namespace quorvel::testing {

struct RohAntwort {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> kopf;
  std::string koerper;
  std::optional<std::string> feld(const std::string& name) const {
    for (const auto& [k, v] : kopf)
      if (k == name) return v;
    return std::nullopt;
  }
};

class RohKlient {
 public:
  explicit RohKlient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval tv{30, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RohKlient() { ::close(fd_); }
  bool ok() const { return ok_; }

  void senden(const std::string& bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      auto n = ::send(fd_, bytes.data() + pos, bytes.size() - pos, MSG_NOSIGNAL);
      if (n <= 0) return;
      pos += static_cast<std::size_t>(n);
    }
  }
  void halb_schliessen() { ::shutdown(fd_, SHUT_WR); }

  // One answer framed by its Content-Length (or up to the close when it has
  // none); none when the connection ends first.
  std::optional<RohAntwort> antwort() {
    while (puffer_.find("\r\n\r\n") == std::string::npos) {
      if (!mehr()) return std::nullopt;
    }
    auto ende = puffer_.find("\r\n\r\n");
    std::string kopf = puffer_.substr(0, ende);
    puffer_.erase(0, ende + 4);
    RohAntwort a;
    a.status = std::stoi(kopf.substr(9, 3));
    std::size_t pos = kopf.find("\r\n");
    while (pos != std::string::npos) {
      auto next = kopf.find("\r\n", pos + 2);
      auto zeile = kopf.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      auto dp = zeile.find(": ");
      a.kopf.emplace_back(zeile.substr(0, dp), zeile.substr(dp + 2));
      pos = next;
    }
    if (auto l = a.feld("Content-Length")) {
      std::size_t n = std::stoul(*l);
      if (kopf_fuer_head_) n = 0;
      kopf_fuer_head_ = false;
      while (puffer_.size() < n)
        if (!mehr()) break;
      a.koerper = puffer_.substr(0, n);
      puffer_.erase(0, a.koerper.size());
    } else {
      while (mehr()) {
      }
      a.koerper = puffer_;
      puffer_.clear();
    }
    return a;
  }
  // The next answer belongs to a HEAD request: no body follows its head.
  void naechste_ohne_koerper() { kopf_fuer_head_ = true; }
  // Reads until `text` has arrived; false when the connection ends first.
  bool bis(const std::string& text) {
    while (puffer_.find(text) == std::string::npos) {
      if (!mehr()) return false;
    }
    return true;
  }
  // Whether the server closed the connection (reads the end).
  bool geschlossen() {
    if (!puffer_.empty()) return false;
    return !mehr();
  }
  const std::string& rest() const { return puffer_; }

 private:
  bool mehr() {
    char block[65536];
    auto n = ::recv(fd_, block, sizeof block, 0);
    if (n <= 0) return false;
    puffer_.append(block, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  bool ok_ = false;
  bool kopf_fuer_head_ = false;
  std::string puffer_;
};

}  // namespace quorvel::testing
