#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Puts the named environment variables back as they were when it was made.
class EnvRestore {
 public:
  explicit EnvRestore(std::vector<std::string> names) {
    for (auto& name : names) {
      const char* value = ::getenv(name.c_str());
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
