#include "platform/named_mutex.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace quorvel::platform {

Result<Handle> CreateMutexW(std::string_view name) {
  sockaddr_un adresse{};
  // One leading zero byte: the abstract namespace, no file.
  if (name.empty() || name.size() + 1 > sizeof(adresse.sun_path))
    return Result<Handle>::failure(ERROR_INVALID_PARAMETER, "bad mutex name");
  adresse.sun_family = AF_UNIX;
  std::memcpy(adresse.sun_path + 1, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Result<Handle>::failure(ERROR_NOT_ENOUGH_MEMORY, "no socket");
  const auto laenge = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&adresse), laenge) != 0) {
    const int fehler = errno;
    ::close(fd);
    if (fehler == EADDRINUSE) return Result<Handle>::failure(ERROR_ALREADY_EXISTS, "the object exists already");
    return Result<Handle>::failure(ERROR_ACCESS_DENIED, std::string("bind: ") + std::strerror(fehler));
  }
  // Never 0: a valid descriptor shifted by one.
  return Result<Handle>::success(static_cast<Handle>(fd) + 1);
}

Result<bool> CloseMutex(Handle mutex) {
  if (mutex == 0 || ::close(static_cast<int>(mutex - 1)) != 0)
    return Result<bool>::failure(ERROR_INVALID_HANDLE, "no such mutex");
  return Result<bool>::success(true);
}

}  // namespace quorvel::platform
