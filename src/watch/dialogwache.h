#pragma once

#include <cstdint>
#include <string_view>

// Whether a modal window with a loop of its own (a file window) is open
// right now. Code that tears interface objects down waits while one is: a
// click handler still on the stack under that loop would otherwise lose its
// object, and Qt ends the process. Any thread; never raises.
namespace quorvel::dialogwache {

// Registered for its lifetime; the name is only for the reader of the
// calling code.
class Dialog {
 public:
  explicit Dialog(std::string_view name = {}) noexcept;
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;
};

bool offen() noexcept;
std::int64_t anzahl() noexcept;

// Test seam: the count back to 0.
void zuruecksetzen() noexcept;

}  // namespace quorvel::dialogwache
