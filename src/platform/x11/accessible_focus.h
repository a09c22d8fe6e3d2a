#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// What kind of field has the keyboard focus in a program, asked of the
// desktop's accessibility bus (AT-SPI2). All bus calls run on one thread of
// their own; a caller waits at most its limit, and a bus that does not
// answer in time (or is not there) is "unclear", never a guess. The bus
// library keeps one connection per process: one of these at a time.
namespace quorvel::platform::x11 {

enum class FocusKind : std::uint8_t { none = 0, text = 1, password = 2, unclear = 3 };

// The focused object: its kind, and a number that stays the same for the
// same object while this lives, so two fields of one kind in one window are
// told apart (0 when no object was found).
struct Focus {
  FocusKind kind = FocusKind::unclear;
  std::uint32_t object = 0;
};

// One search of a program's objects gives up after this long in all.
inline constexpr std::chrono::milliseconds FOCUS_LONGEST_SEARCH{2000};

// Numbers handed out to objects fit this many bits.
inline constexpr int FOCUS_OBJECT_BITS = 22;

class AccessibleFocus {
 public:
  AccessibleFocus();
  ~AccessibleFocus();
  AccessibleFocus(const AccessibleFocus&) = delete;
  AccessibleFocus& operator=(const AccessibleFocus&) = delete;

  // The focused object of the program `pid`: a password field, another
  // text field, something else or a program the bus does not know (none).
  Focus ask(std::uint32_t pid, std::chrono::milliseconds limit);

 private:
  void serve(std::stop_token stop);
  Focus focus_of(std::uint32_t pid);
  std::uint32_t number_of(const std::string& object);

  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::uint64_t asked_ = 0;     // number of the newest question
  std::uint64_t answered_ = 0;  // number of the question `answer_` belongs to
  std::uint32_t pid_ = 0;
  Focus answer_;
  std::map<std::string, std::uint32_t> numbers_;  // the worker's own
  std::jthread worker_;
};

}  // namespace quorvel::platform::x11
