#pragma once

// Libraries the program loads on their first use rather than with the
// program: each one loaded at start costs the dynamic loader's symbol
// lookups before the first line of the program runs.
namespace quorvel::platform {

// The function `name` of the shared library `datei`, which stays loaded for
// the rest of the run with its symbols kept to itself; null when either
// cannot be had. Cheap after the first call for a library.
void* nachgeladen(const char* datei, const char* name) noexcept;

}  // namespace quorvel::platform

// `echt`: the loaded library's own `name`, looked up once.
#define QUORVEL_NACHGELADEN(datei, name) \
  static auto* const echt = reinterpret_cast<decltype(&::name)>(::quorvel::platform::nachgeladen(datei, #name))
