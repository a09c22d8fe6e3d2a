#pragma once

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "core/atomic_file.h"

namespace quorvel::testing {

// Holds the first atomic file write (of the file named `name`, or of any
// file) on the disk until `weiter`; `drin` is ready once that write waits
// there. The disk's fault seam is cleared when it goes.
struct SchreibHalt {
  explicit SchreibHalt(std::optional<std::string> name = std::nullopt) {
    atomic_file::set_fault_injector(
        [this, name = std::move(name), tor = tor_](atomic_file::Step s, const std::filesystem::path& ziel) {
          if (s == atomic_file::Step::Write && (!name || ziel.filename() == *name) && !einmal_.exchange(true)) {
            drin_.set_value();
            tor.wait();
          }
          return std::error_code();
        });
  }
  ~SchreibHalt() { atomic_file::set_fault_injector({}); }
  SchreibHalt(const SchreibHalt&) = delete;
  SchreibHalt& operator=(const SchreibHalt&) = delete;
  void weiter() { weiter_.set_value(); }

  std::promise<void> drin_;
  std::promise<void> weiter_;
  std::shared_future<void> tor_ = weiter_.get_future().share();
  std::atomic<bool> einmal_{false};
  std::future<void> drin = drin_.get_future();
};

}  // namespace quorvel::testing
