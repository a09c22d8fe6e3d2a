#pragma once

#include <functional>
#include <string>

// The calling thread's call stack, read from the program's debug information.
namespace quorvel::call_stack {

struct Frame {
  std::string file;      // source file as the debug information names it
  int line = 0;
  std::string function;  // demangled
};

// Visits the frames with a known source file, innermost first, starting at
// the caller of walk(); stops when `visit` answers false. No source file is
// opened. Never raises; a stack that cannot be read gives no frame.
void walk(const std::function<bool(const Frame&)>& visit) noexcept;

// A C++ symbol or type name in its readable form; the name itself when it
// cannot be demangled.
std::string demangle(const char* name);

// `File "<file>", line <line>, in <function>`.
std::string describe(const Frame& frame);

}  // namespace quorvel::call_stack
