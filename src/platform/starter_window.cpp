#include "platform/starter_window.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fmt/format.h>

namespace quorvel::platform {

Result<bool> PostMessageW(const std::string& hwnd, std::uint32_t message, std::uint64_t wparam,
                          std::int64_t lparam) {
  sockaddr_un address{};
  if (hwnd.empty() || hwnd.size() >= sizeof(address.sun_path)) {
    return Result<bool>::failure(ERROR_INVALID_WINDOW_HANDLE, "no such window");
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, hwnd.data(), hwnd.size());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Result<bool>::failure(ERROR_NOT_ENOUGH_MEMORY, "no socket");
  std::string datagram = fmt::format("{} {} {}", message, wparam, lparam);
  ssize_t sent = ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                          sizeof(address));
  ::close(fd);
  if (sent != static_cast<ssize_t>(datagram.size())) {
    return Result<bool>::failure(ERROR_INVALID_WINDOW_HANDLE, "the window is gone");
  }
  return Result<bool>::success(true);
}

bool IsWindow(const std::string& hwnd) {
  struct stat info {};
  return !hwnd.empty() && ::stat(hwnd.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

Result<std::filesystem::path> CreateEventW(const std::string& hwnd, std::string_view name) {
  if (!IsWindow(hwnd)) return Result<std::filesystem::path>::failure(ERROR_INVALID_WINDOW_HANDLE, "no window");
  std::string flat(name);
  for (char& c : flat) {
    if (c == '\\' || c == '/') c = '_';
  }
  return Result<std::filesystem::path>::success(std::filesystem::path(hwnd + "." + flat));
}

bool event_is_set(const std::filesystem::path& event) {
  std::error_code ec;
  return std::filesystem::exists(event, ec);
}

}  // namespace quorvel::platform
