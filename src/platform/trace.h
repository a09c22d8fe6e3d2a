#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/win32_types.h"

// What happened on the simulated desktop, in order: every input event, every
// drop, every clipboard call, so a test can assert the outcome of a whole
// scenario (which window got an Enter, whether a key was left down).
namespace quorvel::platform {

struct TraceEntry {
  Micros at{0};
  std::string kind;    // "key", "char", "drop", "enter", "paste", "clip", ...
  std::string detail;  // free text for the test's eyes
  Hwnd hwnd = 0;
};

class Trace {
 public:
  void add(Micros at, std::string kind, std::string detail, Hwnd hwnd = 0);
  std::vector<TraceEntry> entries() const;
  std::vector<TraceEntry> of_kind(std::string_view kind) const;
  std::size_t count(std::string_view kind) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<TraceEntry> entries_;
};

}  // namespace quorvel::platform
