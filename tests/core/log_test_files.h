#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Small file helpers and a fixed local time for the log tests.
namespace quorvel::testing {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// 2026-10-01 14:03:59 in UTC, the zone the tests run in.
inline std::chrono::system_clock::time_point fixed_time(int plus_seconds = 0) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return std::chrono::system_clock::from_time_t(1790863439 + plus_seconds);
}

inline std::string fixture(const std::string& name) {
  return read_file(std::filesystem::path(__FILE__).parent_path() / "fixtures" / name);
}

}  // namespace quorvel::testing
