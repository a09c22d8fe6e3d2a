#pragma once

// Where an exception was thrown. Every throw in this program passes through
// our `__cxa_throw`, which notes the thrower's return addresses beside the
// thrown object before the library's own throw runs; a report later asks for
// them by the caught exception and looks them up only then
// (call_stack::frames_of). Only the newest throws are kept, so an exception
// held for long or one thrown inside the C++ library itself answers
// nothing: its reporter falls back to the place it was caught.

#include <cstdint>
#include <exception>
#include <vector>

namespace quorvel::wurfstelle {

// The return addresses of the throw of `fehler`, innermost first, starting
// inside this module's own files (a reader skips core/wurfstelle.cpp and
// core/call_stack.cpp); empty when it was not noted.
std::vector<std::uintptr_t> adressen(const std::exception_ptr& fehler) noexcept;

}  // namespace quorvel::wurfstelle
