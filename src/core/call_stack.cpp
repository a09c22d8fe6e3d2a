#include "core/call_stack.h"

#include <backtrace.h>
#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quorvel::call_stack {
namespace {

void ignore_error(void*, const char*, int) {}

std::atomic<bool> gelesen{false};

backtrace_state* state() {
  // Made once and shared by all threads (libbacktrace's threaded mode); the
  // library never frees a state, so it lives for the process.
  static backtrace_state* s = backtrace_create_state(nullptr, 1, ignore_error, nullptr);
  return s;
}

using Visitor = std::function<bool(const Frame&)>;

// A C callback: nothing may be thrown through it, so a failure ends the walk.
int on_frame(void* data, uintptr_t, const char* file, int line, const char* function) {
  if (!file) return 0;
  try {
    Frame f{file, line, function ? demangle(function) : std::string()};
    if (f.file.ends_with("/call_stack.cpp")) return 0;
    return (*static_cast<const Visitor*>(data))(f) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

struct Zaehler {
  std::span<std::uintptr_t> out;
  int n = 0;
};

int on_pc(void* data, uintptr_t pc) {
  auto* z = static_cast<Zaehler*>(data);
  if (z->n >= static_cast<int>(z->out.size())) return 1;
  z->out[z->n++] = pc;
  return 0;
}

int on_pc_frame(void* data, uintptr_t, const char* file, int line, const char* function) {
  if (!file) return 0;
  try {
    Frame f{file, line, function ? demangle(function) : std::string()};
    if (!f.file.ends_with("/call_stack.cpp")) static_cast<std::vector<Frame>*>(data)->push_back(std::move(f));
  } catch (...) {
    return 1;
  }
  return 0;
}

}  // namespace

void prepare() noexcept {
  std::uintptr_t pcs[4];
  program_counters(pcs);
}

int program_counters(std::span<std::uintptr_t> out) noexcept {
  backtrace_state* s = state();
  if (!s) return 0;
  Zaehler z{out};
  backtrace_simple(s, 0, on_pc, ignore_error, &z);
  return z.n;
}

std::vector<Frame> frames_of(std::span<const std::uintptr_t> pcs) noexcept {
  std::vector<Frame> frames;
  backtrace_state* s = state();
  if (!s) return frames;
  gelesen.store(true);
  for (std::uintptr_t pc : pcs) backtrace_pcinfo(s, pc, on_pc_frame, ignore_error, &frames);
  return frames;
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string type_name(const std::exception& e) {
  const std::string name = demangle(typeid(e).name());
  // Namespaces inside template arguments stay: only the class's own go.
  const auto argumente = name.find('<');
  const auto trenner = name.rfind("::", argumente);
  return trenner == std::string::npos ? name : name.substr(trenner + 2);
}

void walk(const std::function<bool(const Frame&)>& visit) noexcept {
  backtrace_state* s = state();
  if (!s) return;
  gelesen.store(true);
  backtrace_full(s, 0, on_frame, ignore_error, const_cast<Visitor*>(&visit));
}

bool symbolised() noexcept { return gelesen.load(); }

std::string describe(const Frame& frame) {
  return "File \"" + frame.file + "\", line " + std::to_string(frame.line) + ", in " + frame.function;
}

}  // namespace quorvel::call_stack
