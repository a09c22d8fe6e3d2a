#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/result.h"

// Where the process loads libraries from: the kernel32 calls
// SetDefaultDllDirectories, AddDllDirectory and RemoveDllDirectory.
//
// Only Windows has these. This system's loader follows its own fixed rules
// (rpath, LD_LIBRARY_PATH at process start), which a running process cannot
// narrow, so here the calls change nothing: they succeed and record what they
// would have done.
namespace quorvel::platform {

// Program folder, System32 and folders added with AddDllDirectory only.
inline constexpr std::uint32_t LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x1000;

// What AddDllDirectory hands out; 0 is none.
using DllDirectoryCookie = std::uintptr_t;

class DllSearch {
 public:
  virtual ~DllSearch() = default;
  // value: the call's BOOL; on false, last_error says why.
  virtual Result<bool> SetDefaultDllDirectories(std::uint32_t flags) = 0;
  virtual Result<DllDirectoryCookie> AddDllDirectory(const std::filesystem::path& folder) = 0;
  virtual Result<bool> RemoveDllDirectory(DllDirectoryCookie cookie) = 0;
};

// Succeeds at every call and keeps a trace of them, one line each:
// "SetDefaultDllDirectories(0x1000)", "AddDllDirectory(<folder>) = <cookie>",
// "RemoveDllDirectory(<cookie>)".
class RecordedDllSearch : public DllSearch {
 public:
  Result<bool> SetDefaultDllDirectories(std::uint32_t flags) override;
  Result<DllDirectoryCookie> AddDllDirectory(const std::filesystem::path& folder) override;
  Result<bool> RemoveDllDirectory(DllDirectoryCookie cookie) override;

  std::vector<std::string> trace() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> trace_;
  DllDirectoryCookie next_cookie_ = 1;
};

// The process's own: kernel32 on Windows, a RecordedDllSearch here.
DllSearch& dll_search();

}  // namespace quorvel::platform
