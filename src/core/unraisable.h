#pragma once

#include <string>
#include <string_view>

// Exceptions that cannot propagate to any caller: raised in destructors,
// release callbacks, or callbacks that run after their object is gone. They
// go to one replaceable hook instead of vanishing (or ending the program).
//
// The places that release objects or run callbacks report through guard()
// (or report_current() inside their own catch block); an exception that
// reaches std::terminate is reported first when install_terminate_hook() ran.
namespace quorvel::unraisable {

struct Report {
  std::string message;    // may be empty
  std::string object;     // the object concerned, as text
  std::string type_name;  // the exception's type
  std::string value;      // the exception's text
  std::string stack;      // the reporting place's frames, outermost first; may be empty
};

using Hook = void (*)(const Report&) noexcept;

// Writes the report to standard error: the hook before anything else is set.
void default_hook(const Report& report) noexcept;

Hook hook() noexcept;
void set_hook(Hook hook) noexcept;  // nullptr: the default hook

// Inside a catch block: reports the exception in flight to the hook.
void report_current(std::string_view message, std::string_view object) noexcept;

template <class F>
void guard(std::string_view object, F&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    report_current({}, object);
  }
}

// Chains std::set_terminate once: an exception that ends the program reaches
// the hook, then the previous terminate handler runs.
void install_terminate_hook() noexcept;

}  // namespace quorvel::unraisable
