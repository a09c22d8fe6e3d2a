#include "core/ortszeit.h"

#include <ctime>
#include <mutex>

namespace quorvel::ortszeit {
namespace {

std::mutex uhr_mutex;
std::function<std::chrono::system_clock::time_point()> test_uhr;

std::chrono::system_clock::time_point zeitpunkt() {
  std::lock_guard lock(uhr_mutex);
  return test_uhr ? test_uhr() : std::chrono::system_clock::now();
}

}  // namespace

std::string jetzt(const char* format) {
  std::time_t t = std::chrono::system_clock::to_time_t(zeitpunkt());
  std::tm teile{};
  ::localtime_r(&t, &teile);
  char puffer[128];
  std::size_t n = std::strftime(puffer, sizeof puffer, format, &teile);
  return std::string(puffer, n);
}

void set_uhr(std::function<std::chrono::system_clock::time_point()> uhr) {
  std::lock_guard lock(uhr_mutex);
  test_uhr = std::move(uhr);
}

}  // namespace quorvel::ortszeit
