#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_lauscher.h"

// A raw HTTP/1.1 server on 127.0.0.1 with a free port of its own, for clients
// whose faults a library server cannot stage: any method, answers written
// piece by piece with pauses, silence, a cut body. Each connection carries
// one request; the handler gets the whole request text (head and body) and
// writes the answer itself through the sender.
namespace quorvel::testing {

class RohServer {
 public:
  struct Sender {
    int fd;
    const std::atomic<bool>* ende;
    bool schreibe(const std::string& bytes) const {
      std::size_t pos = 0;
      while (pos < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + pos, bytes.size() - pos, MSG_NOSIGNAL);
        if (n <= 0) return false;
        pos += static_cast<std::size_t>(n);
      }
      return true;
    }
    // Waits, but gives up when the server stops or the client hangs up.
    void pause(std::chrono::milliseconds dauer) const {
      const auto bis = std::chrono::steady_clock::now() + dauer;
      while (!ende->load() && std::chrono::steady_clock::now() < bis) {
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
      }
    }
    // Silence until the client goes away or the server stops.
    void schweigen() const { pause(std::chrono::hours(1)); }
  };
  using Handler = std::function<void(const std::string& anfrage, const Sender& sender)>;

  explicit RohServer(Handler handler) : handler_(std::move(handler)) {
    const LoopbackLauscher l = loopback_lauschen(16);
    fd_ = l.fd;
    port_ = l.port;
    faden_ = std::thread([this] { annehmen(); });
  }
  ~RohServer() {
    ende_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    faden_.join();
    for (auto& t : verbindungen_) t.join();
    ::close(fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& pfad = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + pfad; }
  std::vector<std::string> anfragen() const {
    std::lock_guard l(m_);
    return anfragen_;
  }

  // The usual answer: status line, the given header lines, a length, body.
  static std::string antwort(int status, const std::string& body, const std::string& kopf = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + kopf + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }

 private:
  void annehmen() {
    while (!ende_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard l(m_);
      verbindungen_.emplace_back([this, c] { bedienen(c); });
    }
  }
  void bedienen(int c) {
    std::string text;
    char puffer[65536];
    std::size_t ende_kopf = std::string::npos;
    std::size_t laenge = 0;
    while (!ende_) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(c, puffer, sizeof puffer, 0);
      if (n <= 0) break;
      text.append(puffer, static_cast<std::size_t>(n));
      if (ende_kopf == std::string::npos && (ende_kopf = text.find("\r\n\r\n")) != std::string::npos) {
        ende_kopf += 4;
        std::string klein = text.substr(0, ende_kopf);
        for (auto& ch : klein) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto cl = klein.find("\r\ncontent-length:");
        if (cl != std::string::npos) laenge = std::stoul(klein.substr(cl + 17));
      }
      if (ende_kopf != std::string::npos && text.size() >= ende_kopf + laenge) break;
    }
    {
      std::lock_guard l(m_);
      anfragen_.push_back(text);
    }
    handler_(text, Sender{c, &ende_});
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> ende_{false};
  mutable std::mutex m_;
  std::vector<std::string> anfragen_;
  std::vector<std::thread> verbindungen_;
  std::thread faden_;
};

}  // namespace quorvel::testing
