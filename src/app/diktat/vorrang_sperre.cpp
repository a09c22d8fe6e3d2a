#include "app/diktat/vorrang_sperre.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <system_error>

namespace quorvel::diktat {
namespace {

// Beyond a year the wait is as good as unlimited; the cap keeps time_t sane.
timespec frist_nach(double sekunden) {
  sekunden = std::min(sekunden, 365.0 * 24 * 3600);
  timespec jetzt{};
  clock_gettime(CLOCK_MONOTONIC, &jetzt);
  const double ganz = std::floor(sekunden);
  long nano = jetzt.tv_nsec + static_cast<long>((sekunden - ganz) * 1e9);
  timespec frist{jetzt.tv_sec + static_cast<time_t>(ganz) + nano / 1000000000L, nano % 1000000000L};
  return frist;
}

// The counter stays right whatever the try does, also when it throws.
struct Gezaehlt {
  explicit Gezaehlt(std::atomic<int>& n) : n_(n) { n_.fetch_add(1); }
  ~Gezaehlt() { n_.fetch_sub(1); }
  Gezaehlt(const Gezaehlt&) = delete;
  Gezaehlt& operator=(const Gezaehlt&) = delete;
  std::atomic<int>& n_;
};

}  // namespace

VorrangSperre::Halter::Halter(Halter&& other) noexcept : sperre_(other.sperre_) { other.sperre_ = nullptr; }

VorrangSperre::Halter& VorrangSperre::Halter::operator=(Halter&& other) noexcept {
  if (this != &other) {
    freigeben();
    sperre_ = other.sperre_;
    other.sperre_ = nullptr;
  }
  return *this;
}

VorrangSperre::Halter::~Halter() { freigeben(); }

void VorrangSperre::Halter::freigeben() noexcept {
  if (sperre_ == nullptr) return;
  auto* sperre = sperre_;
  sperre_ = nullptr;
  try {
    sperre->release();
  } catch (...) {
    // A holder only exists for a lock it took, so this cannot fail.
  }
}

VorrangSperre::VorrangSperre() {
  if (sem_init(&lock_, 0, 1) != 0) throw std::system_error(errno, std::generic_category(), "sem_init");
}

VorrangSperre::~VorrangSperre() { sem_destroy(&lock_); }

bool VorrangSperre::acquire(bool blocking, double timeout) {
  Gezaehlt zaehlung(wartende_);
  return versuche(blocking, timeout);
}

bool VorrangSperre::versuche(bool blocking, double timeout) {
  if (blocking && timeout < 0 && timeout != -1.0) throw SperrFehler("timeout value must be -1 or non-negative");
  if (blocking && !std::isfinite(timeout)) throw SperrFehler("timeout value must be finite");
  int r = 0;
  if (!blocking) {
    r = sem_trywait(&lock_);
  } else if (timeout == -1.0) {
    while ((r = sem_wait(&lock_)) != 0 && errno == EINTR) {
    }
  } else {
    const timespec frist = frist_nach(timeout);
    while ((r = sem_clockwait(&lock_, CLOCK_MONOTONIC, &frist)) != 0 && errno == EINTR) {
    }
  }
  if (r != 0) {
    if (errno == EAGAIN || errno == ETIMEDOUT) return false;
    throw std::system_error(errno, std::generic_category(), "sem_wait");
  }
  genommen();
  return true;
}

void VorrangSperre::release() {
  bool erwartet = true;
  if (!gehalten_.compare_exchange_strong(erwartet, false)) throw SperrFehler("release unlocked lock");
  sem_post(&lock_);
}

bool VorrangSperre::acquire_nachrang() noexcept {
  if (vorrang_wartet()) return false;
  if (sem_trywait(&lock_) != 0) return false;
  genommen();
  return true;
}

VorrangSperre::Halter VorrangSperre::vorrang() {
  acquire();
  return Halter(*this);
}

VorrangSperre::Halter VorrangSperre::vorrang(double timeout) {
  return acquire(true, timeout) ? Halter(*this) : Halter();
}

VorrangSperre::Halter VorrangSperre::nachrang() noexcept {
  return acquire_nachrang() ? Halter(*this) : Halter();
}

}  // namespace quorvel::diktat
