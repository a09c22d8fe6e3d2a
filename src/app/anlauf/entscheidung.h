#pragma once

// src/app/anlauf/: the start program in front of the program proper. It links only Qt Widgets
// (and xcb for its display check), shows the splash and then loads the program module beside it;
// it may include nothing of src/ but this folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the start program decides before anything else is loaded: which
// command lines show the splash, where the module lies.
namespace quorvel::anlauf {

// The installer framework's hook switches share this prefix.
inline constexpr std::string_view HAKEN_PRAEFIX = "--installer-";
inline constexpr std::string_view PROBE_SCHALTER = "--legal-product-probe";
// The native start window's handle, when one stands in front of the splash.
inline constexpr const char* VORSCHALT_UMGEBUNG = "QUORVEL_VORSCHALT_HWND";
// The program proper, beside the start program.
inline constexpr std::string_view MODUL_DATEI = "quorvel_programm.so";

// The branch switches in the order of their tests.
const std::vector<std::string_view>& ZWEIGE();

// The switch of the branch role for these arguments (after the program
// name), or none for the interactive application.
std::optional<std::string_view> zweig(const std::vector<std::string>& argumente);

// An unsigned decimal number with white space around it; 0 for anything else.
std::uintptr_t als_handle(const std::string& roh);

// What the environment says about the display, read once by the caller.
struct Umfeld {
  std::optional<std::string> vorschalt;  // VORSCHALT_UMGEBUNG
  bool anzeige_erreichbar = true;        // Qt will find its display
};

// Whether the start shows the splash at once: only the interactive road
// does (no branch role, no installer hook, no product probe), only when no
// native start window stands in front, and only on a display Qt reaches.
bool zeigt_splash(const std::vector<std::string>& argumente, const Umfeld& umfeld);

// The folder the program's files (assets/) are read from: the start
// program's own in a packaged build, else the source tree it was built
// from, as the program proper reads them.
std::filesystem::path programm_wurzel(const std::filesystem::path& programm);

// The module beside the start program `programm` (its resolved path).
std::filesystem::path modul_pfad(const std::filesystem::path& programm);

// Whether Qt's platform will find a display: false only where Qt would
// give up on an X display that does not answer (the program proper then
// says why and goes on offscreen, without a splash).
bool anzeige_erreichbar() noexcept;

}  // namespace quorvel::anlauf
