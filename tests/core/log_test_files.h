#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "test_files.h"

// A fixed local time and the stored sample files for the log tests.
namespace quorvel::testing {

// 2026-10-01 14:03:59 in UTC, the zone the tests run in.
inline std::chrono::system_clock::time_point fixed_time(int plus_seconds = 0) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return std::chrono::system_clock::from_time_t(1790863439 + plus_seconds);
}

inline std::string fixture(const std::string& name) {
  return read_file(std::filesystem::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/core/fixtures" / name);
}

}  // namespace quorvel::testing
