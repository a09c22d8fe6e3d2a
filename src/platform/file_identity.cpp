#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <system_error>

namespace quorvel::platform {

namespace {

std::int64_t nanos(const struct statx_timestamp& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::filesystem::path& path, std::error_code& fehler) noexcept {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    fehler.assign(errno, std::generic_category());
    return std::nullopt;
  }
  fehler.clear();
  FileIdentity id;
  id.size = static_cast<std::int64_t>(st.stx_size);
  id.mtime_ns = nanos(st.stx_mtime);
  id.birth_ns = (st.stx_mask & STATX_BTIME) ? nanos(st.stx_btime) : 0;
  id.change_ns = nanos(st.stx_ctime);
  id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  id.inode = st.stx_ino;
  id.is_directory = S_ISDIR(st.stx_mode);
  return id;
}

FileIdentity file_identity(const std::filesystem::path& path) {
  std::error_code fehler;
  auto id = file_identity(path, fehler);
  if (!id) throw std::system_error(fehler, "file identity");
  return *id;
}

}  // namespace quorvel::platform
