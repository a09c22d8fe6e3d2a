#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// What kind of field has the keyboard focus in a program, asked of the
// desktop's accessibility bus (AT-SPI2). All bus calls run on one thread of
// their own; a caller waits at most its limit, and a bus that does not
// answer in time (or is not there) is "unclear", never a guess. The bus
// library keeps one connection per process: one of these at a time.
namespace quorvel::platform::x11 {

enum class FocusKind : std::uint8_t { none = 0, text = 1, password = 2, unclear = 3 };

class AccessibleFocus {
 public:
  AccessibleFocus();
  ~AccessibleFocus();
  AccessibleFocus(const AccessibleFocus&) = delete;
  AccessibleFocus& operator=(const AccessibleFocus&) = delete;

  // The focused object of the program `pid`: a password field, another
  // text field, something else or a program the bus does not know (none).
  FocusKind ask(std::uint32_t pid, std::chrono::milliseconds limit);

 private:
  void serve(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::uint64_t asked_ = 0;     // number of the newest question
  std::uint64_t answered_ = 0;  // number of the question `answer_` belongs to
  std::uint32_t pid_ = 0;
  FocusKind answer_ = FocusKind::unclear;
  std::jthread worker_;
};

}  // namespace quorvel::platform::x11
