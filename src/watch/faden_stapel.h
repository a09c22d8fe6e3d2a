#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "core/call_stack.h"

// Another thread's call stack, read from a watcher while that thread runs
// on or hangs. The thread is sent a signal whose handler only stores its
// return addresses in a slot made in advance; the watcher waits for them
// with a bound. A thread that does not answer in time (blocked signals,
// gone) gives an empty stack. Only one reading at a time in the process;
// other callers wait their turn. Each lookup of frames costs a child process
// (core/call_stack.h): a watcher that reads many stacks keeps their addresses
// and looks them all up at once.
namespace quorvel::faden_stapel {

inline constexpr int MAX_ADRESSEN = 128;

// A thread of this process by its kernel id, as /proc/self/task lists them.
struct Faden {
  pid_t tid = 0;
  bool gesetzt = false;
};

// The calling thread, for later readings. Also prepares the handler and the
// unwinder, which must not first load inside a handler.
Faden dieser() noexcept;

using Adressen = std::vector<std::uintptr_t>;

// The return addresses of `faden`, innermost first.
Adressen adressen_von(const Faden& faden, std::chrono::milliseconds frist = std::chrono::milliseconds(200)) noexcept;

// The same into `aus`, allocating nothing, for a fault handler; answers how
// many. With `nur_wenn_frei` it gives none rather than wait for a reading
// in progress.
int adressen_in(const Faden& faden, std::span<std::uintptr_t> aus, std::chrono::milliseconds frist,
                bool nur_wenn_frei) noexcept;

// The frames with a known source file behind each of `stapel`, innermost
// first, in one lookup.
std::vector<std::vector<call_stack::Frame>> nachschlagen(const std::vector<Adressen>& stapel) noexcept;

// The frames of `faden` with a known source file, innermost first.
std::vector<call_stack::Frame> von(const Faden& faden,
                                   std::chrono::milliseconds frist = std::chrono::milliseconds(200)) noexcept;

}  // namespace quorvel::faden_stapel
