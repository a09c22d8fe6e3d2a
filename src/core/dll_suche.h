#pragma once

#include <map>
#include <string>

#include "platform/dll_search.h"

// Narrows the library search of the whole process, as early as possible, to
// the program folder, System32 and explicitly added folders, so that a file
// planted in the working folder or a writable PATH entry is never loaded into
// the program. The restriction cannot be taken back.
namespace quorvel::dll_suche {

inline constexpr std::uint32_t LOAD_LIBRARY_SEARCH_DEFAULT_DIRS =
    platform::LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

struct Optionen {
  // Only in the packaged build: a development run finds its libraries
  // through PATH.
  bool nur_gefroren = true;
  platform::DllSearch* kernel = nullptr;                  // default: the process's own
  const std::map<std::string, std::string>* umgebung = nullptr;  // default: the process environment
};

// True when the restriction was set. QUORVEL_DLL_SUCHE=standard (any case,
// blanks around) is the emergency exit for a PC whose foreign runtime would
// otherwise not be found. Never raises: a failure here must not cost the
// start, and the Qt package step sets the same restriction again later.
bool sichern(const Optionen& optionen = {}) noexcept;

}  // namespace quorvel::dll_suche
