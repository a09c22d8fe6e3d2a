#include "core/local_time.h"

#include <ctime>

namespace quorvel::local_time {

std::string format(std::chrono::system_clock::time_point when, const char* layout) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  if (!::localtime_r(&t, &parts)) return {};
  char buffer[128];
  std::size_t n = std::strftime(buffer, sizeof buffer, layout, &parts);
  return std::string(buffer, n);
}

}  // namespace quorvel::local_time
