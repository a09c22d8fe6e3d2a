#include "core/local_time.h"

#include <ctime>
#include <mutex>

namespace quorvel::local_time {
namespace {

std::mutex clock_mutex;
std::function<std::chrono::system_clock::time_point()> test_clock;

}  // namespace

std::chrono::system_clock::time_point current() {
  std::lock_guard lock(clock_mutex);
  return test_clock ? test_clock() : std::chrono::system_clock::now();
}

std::string format(std::chrono::system_clock::time_point when, const char* layout) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  if (!::localtime_r(&t, &parts)) return {};
  char buffer[128];
  std::size_t n = std::strftime(buffer, sizeof buffer, layout, &parts);
  return std::string(buffer, n);
}

std::string now(const char* layout) { return format(current(), layout); }

void set_clock(std::function<std::chrono::system_clock::time_point()> clock) {
  std::lock_guard lock(clock_mutex);
  test_clock = std::move(clock);
}

}  // namespace quorvel::local_time
