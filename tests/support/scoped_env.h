#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

// Puts the named environment variables back as they were when it was made
// (unset where they were unset), for tests that change them at will.
class EnvRestore {
 public:
  explicit EnvRestore(std::vector<std::string> names) {
    for (auto& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.emplace_back(std::move(name), value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~EnvRestore() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  EnvRestore(const EnvRestore&) = delete;
  EnvRestore& operator=(const EnvRestore&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sets (or, with nullopt, unsets) one environment variable for the lifetime
// of the guard and restores the value it had before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : restore_({name}) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  EnvRestore restore_;
};

// The local time zone is UTC for the lifetime of the guard; the C library
// reads the zone again on both ends.
class UtcZone {
 public:
  UtcZone() : env_(std::in_place, "TZ", "UTC") { ::tzset(); }
  ~UtcZone() {
    // After the variable is back: the guard's members go first.
    env_.reset();
    ::tzset();
  }
  UtcZone(const UtcZone&) = delete;
  UtcZone& operator=(const UtcZone&) = delete;

 private:
  std::optional<ScopedEnv> env_;
};

}  // namespace quorvel::testing
