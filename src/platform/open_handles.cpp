#include "platform/open_handles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace quorvel::platform {
namespace {

Result<bool> writer_present() { return Result<bool>{false, ERROR_SHARING_VIOLATION, "file is open for writing"}; }

Result<bool> unknown(const std::string& what) {
  return Result<bool>::failure(ERROR_ACCESS_DENIED, what + ": " + std::strerror(errno));
}

// The access mode of one open file, from its fdinfo "flags:" line (octal).
bool opened_for_writing(const std::string& fdinfo) {
  std::ifstream in(fdinfo);
  std::string key;
  while (in >> key) {
    if (key == "flags:") {
      unsigned long flags = 0;
      in >> std::oct >> flags;
      return (flags & O_ACCMODE) != O_RDONLY;
    }
  }
  return true;  // unreadable: in doubt, a writer
}

// Scans one process; false in `known` when its open files cannot be listed.
bool process_writes(const std::string& pid, const struct stat& target, bool& known) {
  std::string fd_dir = "/proc/" + pid + "/fd";
  DIR* dir = ::opendir(fd_dir.c_str());
  if (!dir) {
    if (errno != ENOENT) known = false;  // a process that ended meanwhile holds nothing
    return false;
  }
  bool writes = false;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat st {};
    if (::stat((fd_dir + "/" + e->d_name).c_str(), &st) != 0) continue;
    if (st.st_dev != target.st_dev || st.st_ino != target.st_ino) continue;
    if (opened_for_writing("/proc/" + pid + "/fdinfo/" + e->d_name)) {
      writes = true;
      break;
    }
  }
  ::closedir(dir);
  return writes;
}

bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

}  // namespace

Result<bool> no_writer_listed(const std::filesystem::path& file) {
  struct stat target {};
  if (::stat(file.c_str(), &target) != 0) return unknown("stat");
  DIR* proc = ::opendir("/proc");
  if (!proc) return unknown("/proc");
  bool known = true, writer = false;
  while (dirent* e = ::readdir(proc)) {
    if (all_digits(e->d_name) && process_writes(e->d_name, target, known)) {
      writer = true;
      break;
    }
  }
  ::closedir(proc);
  if (writer) return writer_present();
  if (!known) return Result<bool>::failure(ERROR_ACCESS_DENIED, "open files of some processes cannot be read");
  return Result<bool>::success(true);
}

Result<bool> no_writer(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unknown("open");
  int rc = ::fcntl(fd, F_SETLEASE, F_RDLCK);
  int err = errno;
  if (rc == 0) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  if (rc == 0) return Result<bool>::success(true);
  if (err == EAGAIN || err == EBUSY) return writer_present();
  return no_writer_listed(file);
}

}  // namespace quorvel::platform
