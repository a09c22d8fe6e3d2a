#pragma once

// src/app/anlauf/: the start program in front of the program proper. It links no Qt (only xcb for
// its display check): it loads the splash module, the program module or the module of the roles
// that run without Qt beside it; it may include nothing of src/ but this folder.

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
// The splash and the Qt application it needs, loaded only where a splash shows.
inline constexpr std::string_view SPLASH_DATEI = "quorvel_splash.so";
// The volume guardian and the installer hooks: they never map Qt, since the
// guardian waits through a whole session and a hook runs inside the
// installer's time limit.
inline constexpr std::string_view OHNE_QT_DATEI = "quorvel_ohne_qt.so";
inline constexpr std::string_view WAECHTER_SCHALTER = "--ton-waechter";
// The converter's capability probe, run for the program in a child of its
// own: it loads libavcodec and opens encoders, which the program would keep
// mapped for its whole run. It prints the capabilities as one line.
inline constexpr std::string_view FAEHIGKEITEN_SCHALTER = "--konverter-faehigkeiten";
// The right-click menu's windowless conversion: one selection starts it once
// per file at the same moment, so it maps neither Qt nor the program proper.
inline constexpr std::string_view UMWANDELN_DATEI = "quorvel_umwandeln.so";
inline constexpr std::string_view UMWANDELN_SCHALTER = "--umwandeln-nach";
// Its notice window, loaded only by the process that converts.
inline constexpr std::string_view UMWANDELN_FENSTER_DATEI = "quorvel_umwandeln_fenster.so";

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

// Whether the command line runs a role of the module without Qt: the volume
// guardian or an installer hook, each only as the first argument, and only
// when no packaging self-test is asked for (its check comes before every
// role, in the program module).
bool ohne_qt(const std::vector<std::string>& argumente);

// The folder the program's files (assets/) are read from: the start
// program's own in a packaged build, else the source tree it was built
// from, as the program proper reads them.
std::filesystem::path programm_wurzel(const std::filesystem::path& programm);

// The splash picture's place below the program's folder `programm_ordner`.
std::filesystem::path splash_bild(const std::filesystem::path& programm_ordner);

// The module file `datei` beside the start program `programm` (its resolved
// path).
std::filesystem::path modul_pfad(const std::filesystem::path& programm, std::string_view datei = MODUL_DATEI);

// Whether Qt's platform will find a display: false only where Qt would
// give up on an X display that does not answer (the program proper then
// says why and goes on offscreen, without a splash).
bool anzeige_erreichbar() noexcept;

}  // namespace quorvel::anlauf
