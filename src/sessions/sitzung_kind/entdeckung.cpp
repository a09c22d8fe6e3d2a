#include "sessions/sitzung_kind/entdeckung.h"

#include <limits>
#include <system_error>

#include "platform/process.h"
#include "sessions/sitzung_kind/protokoll.h"

namespace quorvel::sitzung_kind {
namespace fs = std::filesystem;

std::int64_t startzeit(int pid) noexcept {
  try {
    const auto id = platform::process_identity(pid);
    return id.ok() ? static_cast<std::int64_t>(id.value.start_time) : 0;
  } catch (...) {
    return 0;
  }
}

bool lebt_prozess(std::int64_t pid, std::int64_t start) noexcept {
  try {
    if (pid <= 0 || pid > std::numeric_limits<int>::max()) return false;
    const int p = static_cast<int>(pid);
    if (!platform::process_running(p)) return false;
    // an id reused by a later process has another start time; one that
    // cannot be read differs as well
    return start == 0 || startzeit(p) == start;
  } catch (...) {
    return false;
  }
}

bool lebt(const fs::path& ordner) {
  const auto a = lies_anschluss(ordner);
  return a && lebt_prozess(a->pid, a->startzeit);
}

std::vector<fs::path> laufende(const fs::path& basis) {
  std::vector<fs::path> treffer;
  std::error_code ec;
  if (!fs::is_directory(basis, ec)) return treffer;
  for (const auto& e : fs::directory_iterator(basis)) {
    if (fs::is_regular_file(e.path() / ANSCHLUSS, ec) && lebt(e.path())) treffer.push_back(e.path());
  }
  return treffer;
}

}  // namespace quorvel::sitzung_kind
