#include "platform/byte_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quorvel::platform {

namespace {

[[noreturn]] void fehler(const char* was) { throw std::system_error(errno, std::generic_category(), was); }

bool erster_byte(int fd, short art) {
  struct flock region {};
  region.l_type = art;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &region) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) return false;
  fehler("lock file");
}

}  // namespace

ByteLock::ByteLock(const std::filesystem::path& path, char first) : ByteLock(path, first, false) {}

ByteLock::ByteLock(const std::filesystem::path& path, char first, bool privat) {
  fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (privat ? O_NOFOLLOW : 0), privat ? 0600 : 0644);
  if (fd_ < 0) fehler("lock file");
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || (st.st_size == 0 && ::write(fd_, &first, 1) != 1)) {
    int fehlercode = errno;
    ::close(fd_);
    throw std::system_error(fehlercode, std::generic_category(), "lock file");
  }
}

ByteLock::~ByteLock() {
  unlock();
  ::close(fd_);
}

bool ByteLock::try_lock() {
  locked_ = erster_byte(fd_, F_WRLCK);
  return locked_;
}

void ByteLock::unlock() noexcept {
  if (!locked_) return;
  try {
    erster_byte(fd_, F_UNLCK);
  } catch (...) {
  }
  locked_ = false;
}

bool ByteLock::names(const std::filesystem::path& path) const noexcept {
  struct stat offen {}, benannt {};
  if (::fstat(fd_, &offen) != 0 || ::stat(path.c_str(), &benannt) != 0) return false;
  return offen.st_dev == benannt.st_dev && offen.st_ino == benannt.st_ino;
}

void ByteLock::touch() {
  if (::futimens(fd_, nullptr) != 0) fehler("lock file");
}

}  // namespace quorvel::platform
