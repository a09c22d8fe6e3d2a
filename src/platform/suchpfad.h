#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

// Finding programs and libraries by name without starting or loading them,
// as SearchPathW over PATH and the loader's library search do.
namespace quorvel::platform {

// The first executable file `name` (also with the program extension ".exe")
// in a folder of PATH; empty when there is none.
std::filesystem::path programm_auf_pfad(std::string_view name);

// Whether the library search would find the library `name` ("vulkan" finds
// libvulkan.so and its versions) in LD_LIBRARY_PATH or the system's
// library folders. Loads nothing.
bool bibliothek_auffindbar(std::string_view name);
// Test seam: bibliothek_auffindbar answers through `suche`; empty restores
// the system's.
void set_bibliotheks_suche(std::function<bool(std::string_view)> suche);

}  // namespace quorvel::platform
