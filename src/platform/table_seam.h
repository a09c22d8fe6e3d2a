#pragma once

#include <filesystem>
#include <mutex>
#include <utility>

// Where the platform reads one of the kernel's tables, which a test may point
// at a file of its own (the real figures cannot be had on demand).
namespace quorvel::platform {

class TableSeam {
 public:
  explicit TableSeam(std::filesystem::path kernel) : kernel_(std::move(kernel)) {}
  // An empty path restores the kernel's.
  void set(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
  }
  std::filesystem::path path() const {
    std::lock_guard lock(mutex_);
    return path_.empty() ? kernel_ : path_;
  }

 private:
  mutable std::mutex mutex_;
  const std::filesystem::path kernel_;
  std::filesystem::path path_;
};

}  // namespace quorvel::platform
