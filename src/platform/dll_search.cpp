#include "platform/dll_search.h"

#include <cstdio>

namespace quorvel::platform {

Result<bool> RecordedDllSearch::SetDefaultDllDirectories(std::uint32_t flags) {
  char line[64];
  std::snprintf(line, sizeof line, "SetDefaultDllDirectories(0x%X)", static_cast<unsigned>(flags));
  std::lock_guard lock(mutex_);
  trace_.emplace_back(line);
  return Result<bool>::success(true);
}

Result<DllDirectoryCookie> RecordedDllSearch::AddDllDirectory(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  DllDirectoryCookie cookie = next_cookie_++;
  trace_.push_back("AddDllDirectory(" + folder.string() + ") = " + std::to_string(cookie));
  return Result<DllDirectoryCookie>::success(cookie);
}

Result<bool> RecordedDllSearch::RemoveDllDirectory(DllDirectoryCookie cookie) {
  std::lock_guard lock(mutex_);
  trace_.push_back("RemoveDllDirectory(" + std::to_string(cookie) + ")");
  return Result<bool>::success(true);
}

std::vector<std::string> RecordedDllSearch::trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}

DllSearch& dll_search() {
  static RecordedDllSearch search;
  return search;
}

}  // namespace quorvel::platform
