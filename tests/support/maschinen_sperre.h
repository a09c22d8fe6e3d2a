#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

// A lock that the tests of this machine hold one at a time, for tests that
// touch something the whole machine shares (its process table, say) and
// that ctest would otherwise run side by side. Waits, without polling,
// until the holder lets go; the kernel drops the lock when a process ends,
// however it ends.
namespace quorvel::testing {

class MaschinenSperre {
 public:
  explicit MaschinenSperre(const std::string& name) {
    // The machine's own temporary folder: the tests point TMPDIR into a
    // folder of each test process.
    const auto pfad = std::filesystem::path(P_tmpdir) / ("quorvel-test-" + name + ".sperre");
    fd_ = ::open(pfad.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw std::runtime_error("cannot open the test lock " + pfad.string());
    int r;
    do {
      r = ::flock(fd_, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot take the test lock " + pfad.string());
    }
  }
  ~MaschinenSperre() { ::close(fd_); }
  MaschinenSperre(const MaschinenSperre&) = delete;
  MaschinenSperre& operator=(const MaschinenSperre&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace quorvel::testing
