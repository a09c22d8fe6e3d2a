#include "platform/ordner_meldung.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/linux/inotify_meldung.h"

namespace quorvel::platform::ordner_meldung {

Stoppsignal::Stoppsignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Stoppsignal::~Stoppsignal() {
  if (fd_ >= 0) ::close(fd_);
}

void Stoppsignal::setzen() noexcept {
  if (fd_ < 0) return;
  const std::uint64_t eins = 1;
  [[maybe_unused]] auto w = ::write(fd_, &eins, sizeof eins);
}

bool Stoppsignal::gesetzt() const noexcept { return warten(0.0); }

bool Stoppsignal::warten(std::optional<double> frist_s) const noexcept {
  if (fd_ < 0) return false;
  // Never read: the signal stays set for every later wait.
  const auto ende = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(frist_s.value_or(0.0)));
  for (;;) {
    int ms = -1;
    if (frist_s) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now()).count();
      ms = rest <= 0 ? 0 : static_cast<int>(std::min<long long>(rest, 60'000));
    }
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, ms);
    if (n > 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (frist_s && std::chrono::steady_clock::now() >= ende) return false;
  }
}

Ergebnis warte_auf(int fd, const Stoppsignal& stopp, std::optional<double> frist_s) noexcept {
  const auto ende = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(frist_s.value_or(0.0)));
  for (;;) {
    int ms = -1;
    if (frist_s) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now()).count();
      ms = rest <= 0 ? 0 : static_cast<int>(std::min<long long>(rest, 60'000));
    }
    pollfd p[2] = {{stopp.fd(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int n = ::poll(p, 2, ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Ergebnis::FEHLER;
    }
    if (n > 0) {
      if (p[0].revents != 0) return Ergebnis::GESTOPPT;
      if (p[1].revents & POLLIN) return Ergebnis::GEAENDERT;
      return Ergebnis::FEHLER;
    }
    if (frist_s && std::chrono::steady_clock::now() >= ende) return Ergebnis::ZEIT;
  }
}

std::shared_ptr<Backend> system_backend() {
  static const std::shared_ptr<Backend> b = std::make_shared<linux_backend::InotifyBackend>();
  return b;
}

}  // namespace quorvel::platform::ordner_meldung
