#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/call_stack.h"

// Every thread's stack as text, in the one shape the crash-log readers take
// apart: one section per thread ("Current thread ..." for the writer,
// "Thread ..." for the others), sections ended by an empty line, one line per
// frame, innermost first, `  File "<path>", line <n> in <name>`.
namespace quorvel::faden_auszug {

// One frame line, with the function's own name (no scope, parameters or
// blanks) and no comma before "in".
std::string rahmen_zeile(const call_stack::Frame& frame);

// A section: its header line, the frame lines and the empty line after it.
std::string abschnitt(std::string_view kopf, const std::vector<call_stack::Frame>& frames);

// The sections of every thread but the calling one.
std::string andere_faeden() noexcept;

// All threads of the process, the calling one first. Threads that do not
// answer in time give a section without frames.
std::string alle_faeden() noexcept;

}  // namespace quorvel::faden_auszug
