#include "core/paths.h"

#include <unistd.h>

#include <vector>

#include "platform/known_folders.h"

namespace quorvel::paths {

std::filesystem::path app_root() {
  if (is_frozen()) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return exe.parent_path();
  }
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

bool is_frozen() {
#ifdef QUORVEL_PACKAGED
  return true;
#else
  return false;
#endif
}

std::filesystem::path nutzerordner(std::string_view variable, std::string_view unterordner,
                                   const std::function<void(const std::string&)>& vorher) {
  std::vector<std::filesystem::path> candidates;
  if (auto value = platform::raw_environment_variable(variable); value && !value->empty()) {
    candidates.push_back(std::filesystem::path(*value) / unterordner);
  }
  auto profile = platform::known_folder_path(platform::KnownFolder::Profile);
  if (variable == "APPDATA") candidates.push_back(profile / "AppData" / "Roaming" / unterordner);
  if (variable == "LOCALAPPDATA") candidates.push_back(profile / "AppData" / "Local" / unterordner);
  candidates.push_back(profile / unterordner);
  for (const auto& candidate : candidates) {
    if (vorher) vorher(candidate.string());
    std::error_code ec;
    std::filesystem::create_directories(candidate, ec);
    if (!ec && std::filesystem::is_directory(candidate)) return candidate;
  }
  throw KeinOrdner(std::make_error_code(std::errc::no_such_file_or_directory),
                   "no usable folder for " + std::string(variable) + "/" + std::string(unterordner));
}

}  // namespace quorvel::paths
