#include "platform/disk_space.h"

#include <cerrno>
#include <mutex>

namespace quorvel::platform {
namespace {

struct Seam {
  std::mutex mutex;
  StatvfsFn statvfs;
};

Seam& seam() {
  static Seam s;
  return s;
}

}  // namespace

void set_statvfs(StatvfsFn statvfs) {
  std::lock_guard lock(seam().mutex);
  seam().statvfs = std::move(statvfs);
}

std::uint64_t free_bytes(const std::filesystem::path& folder, std::error_code& ec) {
  StatvfsFn injected;
  {
    std::lock_guard lock(seam().mutex);
    injected = seam().statvfs;
  }
  struct statvfs info {};
  errno = 0;
  int rc = injected ? injected(folder.c_str(), &info) : ::statvfs(folder.c_str(), &info);
  if (rc != 0) {
    ec = {errno ? errno : EIO, std::system_category()};
    return 0;
  }
  ec.clear();
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

}  // namespace quorvel::platform
