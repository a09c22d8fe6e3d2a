#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dll_search.h"

namespace quorvel::testing {

// A DllSearch whose answers a test scripts: SetDefaultDllDirectories fails or
// throws on request, AddDllDirectory fails at its n-th call (1-based).
class FakeDllSearch : public platform::DllSearch {
 public:
  bool set_default_fails = false;
  bool set_default_throws = false;
  std::optional<int> add_fails_at;
  std::uint32_t error = platform::ERROR_ACCESS_DENIED;

  std::vector<std::string> calls;

  platform::Result<bool> SetDefaultDllDirectories(std::uint32_t flags) override {
    calls.push_back("set " + std::to_string(flags));
    if (set_default_throws) throw std::runtime_error("no kernel32");
    if (set_default_fails) return platform::Result<bool>::failure(error, "refused");
    return platform::Result<bool>::success(true);
  }

  platform::Result<platform::DllDirectoryCookie> AddDllDirectory(
      const std::filesystem::path& folder) override {
    ++adds_;
    calls.push_back("add " + folder.string());
    if (add_fails_at && *add_fails_at == adds_) {
      return platform::Result<platform::DllDirectoryCookie>::failure(error, "refused");
    }
    return platform::Result<platform::DllDirectoryCookie>::success(100 + adds_);
  }

  platform::Result<bool> RemoveDllDirectory(platform::DllDirectoryCookie cookie) override {
    calls.push_back("remove " + std::to_string(cookie));
    return platform::Result<bool>::success(true);
  }

 private:
  int adds_ = 0;
};

}  // namespace quorvel::testing
