#pragma once

#include <filesystem>

// The lock one download target's writer holds against other processes: an
// open-file-description lock on the first byte of a lock file. Unlike a
// classic record lock it falls only when this very handle is closed (or the
// process ends, however it ends), never by another close of the same file
// somewhere in the process, so two handles on one file exclude each other
// even inside one process.
namespace quorvel::platform {

class ByteLock {
 public:
  // Opens `path` for reading and appending, creating it (0644) and never
  // truncating; an empty file gets the one byte `first`, so the locked byte
  // exists. Raises std::system_error.
  explicit ByteLock(const std::filesystem::path& path, char first = '\0');
  // The same for a lock only its user may touch: a new file is 0600 and a
  // link at `path` is refused (ELOOP), never followed.
  ByteLock(const std::filesystem::path& path, char first, bool privat);
  ~ByteLock();
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

  // Takes the first byte without waiting: false while another handle holds
  // it. Other failures raise std::system_error.
  bool try_lock();
  void unlock() noexcept;

  // Whether `path` still names the file this handle locks. A lock file that
  // was removed and made anew while this handle waited is another file: its
  // byte excludes nobody who opened the new one.
  bool names(const std::filesystem::path& path) const noexcept;

  // Sets the file's access and modification times to now, the holder's sign
  // of life for waiters. Raises std::system_error.
  void touch();

 private:
  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace quorvel::platform
