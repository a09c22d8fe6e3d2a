#pragma once

#include <unistd.h>

#include <utility>

// One file descriptor, closed on every way out.
namespace quorvel::core {

class Deskriptor {
 public:
  explicit Deskriptor(int fd = -1) noexcept : fd_(fd) {}
  ~Deskriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Deskriptor(const Deskriptor&) = delete;
  Deskriptor& operator=(const Deskriptor&) = delete;
  int get() const noexcept { return fd_; }
  // Hands the descriptor on; this one then closes nothing.
  int freigeben() noexcept { return std::exchange(fd_, -1); }
  // Takes `fd` in place of the one held, which is closed.
  void tauschen(int fd) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace quorvel::core
