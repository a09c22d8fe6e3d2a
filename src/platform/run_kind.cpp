#include "platform/run_kind.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/known_folders.h"

namespace quorvel::platform {
namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

bool measurement_run() {
  if (raw_environment_variable("QUORVEL_SCHREIBSPERRE").value_or("") == "1") return true;
  std::error_code error;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  return ends_with(exe, "_tests") || ends_with(exe, "_bench");
}

}  // namespace quorvel::platform
