#pragma once

// src/app/start/: the process entry and the interactive start: single instance and its proof, start log
// and checks, splash, crash nets, the conversion hand-over, the installer hooks. It builds the controller
// and the window, so it may include every folder of src/app and every library the app links.

#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "app/anlauf/entscheidung.h"
#include "app/anlauf/modul.h"
#include "app/start/ohne_qt_rollen.h"

// The process entry: every role of the one executable is chosen by the first
// argument, exactly as written; only the interactive road goes on to the Qt
// package, the raised priority, the warm-up threads, the staged loading and
// the start sequence.
namespace quorvel::controller {
class Controller;
}  // namespace quorvel::controller

namespace quorvel::start {

// The installer framework's hook switches share this prefix.
using anlauf::HAKEN_PRAEFIX;
using anlauf::PROBE_SCHALTER;

// The branch switches and the branch role of a command line: the start
// program decides on the same list whether it shows the splash.
using anlauf::ZWEIGE;
using anlauf::zweig;

// Runs the entry and answers the exit status. `uebergabe` holds the Qt
// application and the splash the start program already made, if any.
int einstieg(int& argc, char** argv, const anlauf::Uebergabe& uebergabe = {});

// The hooks' error writer: the hooks hand over the caught error itself, and
// the log keeps its real type and where it was caught, never its text.
std::string hook_fehler_schreiben(std::string_view kontext, std::exception_ptr fehler) noexcept;

// The start module as other subsystems reach it (hauptmodul::hauptmodul).
struct Startmodul {
  static constexpr bool QUORVEL_HAUPTMODUL = true;
  // The running dictation controller, or null before it exists.
  controller::Controller* controller() const;
  // Records an internal error in quorvel.log; answers its short code.
  std::string log_internal(std::string_view kontext, std::exception_ptr fehler,
                           std::source_location ort = std::source_location::current()) const;
};

}  // namespace quorvel::start
