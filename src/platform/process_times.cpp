#include "platform/process_times.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <string>

#include "platform/process_stat.h"

namespace quorvel::platform {

std::optional<std::uint64_t> boot_time_seconds() {
  std::ifstream in("/proc/stat");
  std::string key;
  while (in >> key) {
    if (key == "btime") {
      std::uint64_t value = 0;
      if (in >> value) return value;
      return std::nullopt;
    }
    std::string rest;
    std::getline(in, rest);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> process_creation_filetime(int pid) {
  if (pid <= 0) return std::nullopt;
  auto fields = proc_stat::stat_fields(pid);
  if (fields.size() <= proc_stat::START_TIME) return std::nullopt;
  const std::string& text = fields[proc_stat::START_TIME];
  std::uint64_t ticks = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), ticks).ec != std::errc{}) return std::nullopt;
  auto boot = boot_time_seconds();
  long per_second = sysconf(_SC_CLK_TCK);
  if (!boot || per_second <= 0) return std::nullopt;
  const auto hz = static_cast<std::uint64_t>(per_second);
  // Whole ticks into 100-ns units without a detour through floating point.
  std::uint64_t since_boot = ticks / hz * 10000000ULL + ticks % hz * 10000000ULL / hz;
  return (*boot + FILETIME_UNIX_SEKUNDEN) * 10000000ULL + since_boot;
}

}  // namespace quorvel::platform
