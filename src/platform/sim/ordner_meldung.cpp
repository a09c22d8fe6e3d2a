#include "platform/sim/ordner_meldung.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace quorvel::platform::sim {

struct OrdnerMeldungen::Zustand {
  mutable std::mutex m;
  mutable std::condition_variable cv;
  std::vector<std::filesystem::path> beobachtet;
  std::vector<int> signale;  // eventfds of the armed notifications
  int neu_scharf = 0;
  int warten = 0;
};

namespace {

void signal_setzen(int fd) {
  const std::uint64_t eins = 1;
  [[maybe_unused]] auto w = ::write(fd, &eins, sizeof eins);
}

class SimMeldung : public ordner_meldung::Meldung {
 public:
  SimMeldung(std::shared_ptr<OrdnerMeldungen::Zustand> z, OrdnerMeldungen& b, int fd) : z_(std::move(z)), b_(b), fd_(fd) {}
  ~SimMeldung() override {
    std::lock_guard l(z_->m);
    std::erase(z_->signale, fd_);
    ::close(fd_);
  }
  ordner_meldung::Ergebnis warten(const ordner_meldung::Stoppsignal& stopp, std::optional<double> frist_s) override {
    {
      std::lock_guard l(z_->m);
      ++z_->warten;
      z_->cv.notify_all();
    }
    if (b_.warten_scheitert.load() > 0) {
      --b_.warten_scheitert;
      return ordner_meldung::Ergebnis::FEHLER;
    }
    return ordner_meldung::warte_auf(fd_, stopp, frist_s);
  }
  bool neu_scharf() override {
    std::uint64_t n;
    [[maybe_unused]] auto r = ::read(fd_, &n, sizeof n);
    std::lock_guard l(z_->m);
    ++z_->neu_scharf;
    z_->cv.notify_all();
    if (b_.neu_scharf_scheitert.load() > 0) {
      --b_.neu_scharf_scheitert;
      return false;
    }
    return true;
  }

 private:
  std::shared_ptr<OrdnerMeldungen::Zustand> z_;
  OrdnerMeldungen& b_;
  int fd_;
};

}  // namespace

OrdnerMeldungen::OrdnerMeldungen() : z_(std::make_shared<Zustand>()) {}
OrdnerMeldungen::~OrdnerMeldungen() = default;

std::unique_ptr<ordner_meldung::Meldung> OrdnerMeldungen::beobachten(const std::filesystem::path& ordner) {
  std::lock_guard l(z_->m);
  z_->beobachtet.push_back(ordner);
  z_->cv.notify_all();
  if (einrichten_scheitert.load() > 0) {
    --einrichten_scheitert;
    return nullptr;
  }
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return nullptr;
  z_->signale.push_back(fd);
  return std::make_unique<SimMeldung>(z_, *this, fd);
}

void OrdnerMeldungen::aendern() {
  std::lock_guard l(z_->m);
  for (int fd : z_->signale) signal_setzen(fd);
}

std::vector<std::filesystem::path> OrdnerMeldungen::beobachtet() const {
  std::lock_guard l(z_->m);
  return z_->beobachtet;
}

int OrdnerMeldungen::neu_scharf_zahl() const {
  std::lock_guard l(z_->m);
  return z_->neu_scharf;
}

bool OrdnerMeldungen::warte_auf_neu_scharf(int n, double frist_s) const {
  std::unique_lock l(z_->m);
  return z_->cv.wait_for(l, std::chrono::duration<double>(frist_s), [&] { return z_->neu_scharf >= n; });
}

int OrdnerMeldungen::warten_zahl() const {
  std::lock_guard l(z_->m);
  return z_->warten;
}

bool OrdnerMeldungen::warte_auf_warten(int n, double frist_s) const {
  std::unique_lock l(z_->m);
  return z_->cv.wait_for(l, std::chrono::duration<double>(frist_s), [&] { return z_->warten >= n; });
}

bool OrdnerMeldungen::warte_auf_beobachtet(std::size_t n, double frist_s) const {
  std::unique_lock l(z_->m);
  return z_->cv.wait_for(l, std::chrono::duration<double>(frist_s), [&] { return z_->beobachtet.size() >= n; });
}

}  // namespace quorvel::platform::sim
