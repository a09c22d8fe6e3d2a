#include "platform/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/result.h"
#include "platform/windows_error.h"

namespace quorvel::platform {

FileMapping::FileMapping(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
    ::close(fd);
    // Windows refuses to map a file of size zero with this error.
    throw std::system_error(windows_error(1006), path.string() + ": the file cannot be mapped");
  }
  void* view = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  int error = errno;
  ::close(fd);
  if (view == MAP_FAILED) throw std::system_error(error, std::generic_category(), path.string());
  data_ = static_cast<const std::byte*>(view);
  size_ = static_cast<std::size_t>(info.st_size);
}

FileMapping::~FileMapping() { ::munmap(const_cast<std::byte*>(data_), size_); }

}  // namespace quorvel::platform
