#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The import and export tables of Windows program files (PE/COFF), read as
// plain data from a read-only mapping: the libraries are never loaded, since
// loading an engine against an old Vulkan loader is exactly what must not
// happen.
namespace quorvel::ladepruefung {

// A damaged or unexpected file: "kein PE", "unbekannter Kopf",
// "Adresse außerhalb", "Name ohne Ende", "zu viele Abschnitte" (more than
// the system loader takes).
class PeFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The names of every function the library exports by name. Throws PeFehler,
// std::out_of_range for a field beyond the end of the file, and
// std::system_error when the file cannot be opened or mapped.
std::unordered_set<std::string> exporte(const std::filesystem::path& pfad);

// The names `pfad` imports by name from `dll` (compared without case), in
// the order of its lookup table; absent when it has no import directory or
// does not import `dll`. Imports by ordinal are left out. Throws as exporte.
std::optional<std::vector<std::string>> importe(const std::filesystem::path& pfad, std::string_view dll);

}  // namespace quorvel::ladepruefung
