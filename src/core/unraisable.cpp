#include "core/unraisable.h"

#include "core/call_stack.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace quorvel::unraisable {
namespace {

std::atomic<Hook> installed{nullptr};
std::terminate_handler previous_terminate = nullptr;

std::string current_type_name() {
  const std::type_info* t = abi::__cxa_current_exception_type();
  if (!t) return "unknown";
  return call_stack::demangle(t->name());
}

std::string current_value() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "(no text)";
  }
}

std::string stack_here() {
  std::vector<std::string> frames;
  call_stack::walk([&](const call_stack::Frame& f) {
    if (!f.file.ends_with("/unraisable.cpp") && !f.file.ends_with("/unraisable.h")) {
      frames.push_back("  " + call_stack::describe(f) + "\n");
    }
    return true;
  });
  std::string text;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) text += *it;
  return text;
}

void on_terminate() {
  if (std::current_exception()) report_current("uncaught exception ends the program", "std::terminate");
  if (previous_terminate) previous_terminate();
  std::abort();
}

}  // namespace

void default_hook(const Report& r) noexcept {
  std::fprintf(stderr, "Exception ignored in: %s\n%s: %s\n", r.object.c_str(), r.type_name.c_str(),
               r.value.c_str());
}

Hook hook() noexcept {
  Hook h = installed.load();
  return h ? h : &default_hook;
}

void set_hook(Hook h) noexcept { installed.store(h == &default_hook ? nullptr : h); }

void report_current(std::string_view message, std::string_view object) noexcept {
  try {
    Report r{std::string(message), std::string(object), current_type_name(), current_value(), stack_here()};
    hook()(r);
  } catch (...) {
  }
}

void install_terminate_hook() noexcept {
  static std::atomic<bool> done{false};
  if (!done.exchange(true)) previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace quorvel::unraisable
