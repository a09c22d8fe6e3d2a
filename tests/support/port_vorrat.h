#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// Ports that a test hands to a program it starts (which binds them itself,
// later) and that no other test of this machine may pick meanwhile. A port
// found free is only free until someone binds it; tests running side by side
// that pick from the same range would meet there. Every test that picks
// such ports takes them through here: each port is held under a name in the
// abstract socket namespace for as long as the test keeps the object, and
// the kernel drops the name when the process ends, however it ends.
namespace quorvel::testing {

class Portvorrat {
 public:
  // The range lies below the kernel's ephemeral ports (where bind(0) and
  // client connections take theirs) and above the program's own defaults.
  static constexpr int VON = 12000;
  static constexpr int BIS = 32000;

  // A base port such that base + each of `versaetze` is free on 127.0.0.1
  // and held for this test; none when the whole range is taken.
  static std::optional<Portvorrat> nehmen(std::initializer_list<int> versaetze) {
    return nehmen(std::vector<int>(versaetze));
  }
  static std::optional<Portvorrat> nehmen(const std::vector<int>& versaetze) {
    int weitester = 0;
    for (int v : versaetze) weitester = std::max(weitester, v);
    const int spanne = BIS - weitester - VON;
    if (spanne <= 0) return std::nullopt;
    // A random start, so tests starting together seldom probe the same ports.
    std::random_device zufall;
    const int anfang = static_cast<int>(zufall() % static_cast<unsigned>(spanne));
    for (int i = 0; i < spanne; ++i) {
      Portvorrat vorrat;
      vorrat.basis_ = VON + (anfang + i) % spanne;
      bool alle = true;
      for (int v : versaetze) {
        if (!vorrat.halten(vorrat.basis_ + v)) {
          alle = false;
          break;
        }
      }
      if (alle) return vorrat;
    }
    return std::nullopt;
  }

  Portvorrat(Portvorrat&& anderer) noexcept : basis_(anderer.basis_), namen_(std::move(anderer.namen_)) {
    anderer.namen_.clear();
  }
  Portvorrat& operator=(Portvorrat&& anderer) noexcept {
    if (this != &anderer) {
      freigeben();
      basis_ = anderer.basis_;
      namen_ = std::move(anderer.namen_);
      anderer.namen_.clear();
    }
    return *this;
  }
  Portvorrat(const Portvorrat&) = delete;
  Portvorrat& operator=(const Portvorrat&) = delete;
  ~Portvorrat() { freigeben(); }

  int basis() const { return basis_; }

 private:
  Portvorrat() = default;

  // Holds the port's name first, then looks whether anyone listens or
  // lingers on the port itself: only a port both free and held is ours.
  bool halten(int port) {
    const int name = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (name < 0) return false;
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const std::string text = "quorvel-test-port-" + std::to_string(port);
    std::memcpy(adresse.sun_path + 1, text.data(), text.size());
    const auto laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
    if (::bind(name, reinterpret_cast<sockaddr*>(&adresse), laenge) != 0) {
      ::close(name);
      return false;
    }
    namen_.push_back(name);
    return frei(port);
  }

  static bool frei(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<std::uint16_t>(port));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ja = ::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof(adresse)) == 0 && ::listen(s, 1) == 0;
    ::close(s);
    return ja;
  }

  void freigeben() {
    for (int name : namen_) ::close(name);
    namen_.clear();
  }

  int basis_ = 0;
  std::vector<int> namen_;
};

// A port for a program the test starts (it binds the port itself, later),
// or one that nobody listens on: held until the test's process ends.
inline int gehaltener_port() {
  static std::mutex sperre;
  static std::vector<Portvorrat> gehalten;
  auto vorrat = Portvorrat::nehmen({0});
  if (!vorrat) throw std::runtime_error("no free test port");
  const std::lock_guard l(sperre);
  gehalten.push_back(std::move(*vorrat));
  return gehalten.back().basis();
}

}  // namespace quorvel::testing
