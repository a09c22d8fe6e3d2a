#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The calling thread's call stack, read from the program's debug information.
namespace quorvel::call_stack {

struct Frame {
  std::string file;      // source file as the debug information names it
  int line = 0;
  std::string function;  // demangled
};

// The frames are looked up in a helper process forked for it, which ends
// half a minute after its last lookup, so this process never holds the debug
// information: reading it costs the pages of the executable's debug sections
// and the tables built from them (some hundred MB) for the rest of the run.
// The first lookup after a rest reads it anew and takes a while (about a
// second on a loaded machine); the caller waits for it. Only a process that
// is ending from a fault looks frames up itself (see dying()).

// Visits the frames with a known source file, innermost first, starting at
// the caller of walk(); stops when `visit` answers false. No source file is
// opened. Never raises; a stack that cannot be read gives no frame.
void walk(const std::function<bool(const Frame&)>& visit) noexcept;

// The unwinder loads and allocates on its first use, which a signal handler
// must not: call once, outside one, before program_counters runs in one.
void prepare() noexcept;

// The calling thread's return addresses, innermost first, into `out`;
// answers how many. Allocates nothing, so a signal handler may call it once
// prepare() ran.
int program_counters(std::span<std::uintptr_t> out) noexcept;

// The same from inside a signal handler given its `ucontext`: the return
// addresses of the code the signal interrupted, innermost first, without the
// handler's own frames and the signal's return trampoline.
int interrupted_program_counters(std::span<std::uintptr_t> out, const void* ucontext) noexcept;

// The frames with a known source file behind `pcs` (inlined calls each a
// frame of their own), innermost first. Never raises.
std::vector<Frame> frames_of(std::span<const std::uintptr_t> pcs) noexcept;

// The same, one list per address, in the order of `pcs`; all lists empty
// when the lookup failed.
std::vector<std::vector<Frame>> frames_each(std::span<const std::uintptr_t> pcs) noexcept;

// The process is ending from a fatal fault: from now on frames are looked up
// in this process (a child forked from a fault handler could hang on a lock
// the fault left held, and no run is left to keep small).
void dying() noexcept;

// Whether this process has read its debug information itself.
bool symbolised() noexcept;

// A C++ symbol or type name in its readable form; the name itself when it
// cannot be demangled.
std::string demangle(const char* name);

// `File "<file>", line <line>, in <function>`.
std::string describe(const Frame& frame);

// The class of `e` as written, without the namespaces around it: what a log
// line names an error by ("runtime_error", "StartFehler").
std::string type_name(const std::exception& e);

}  // namespace quorvel::call_stack
