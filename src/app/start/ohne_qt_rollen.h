#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/anlauf/entscheidung.h"
#include "update/deinstall/haken.h"

// The roles of the one executable that never map Qt: the volume guardian,
// which waits through a whole session, and the installer framework's hooks,
// which run inside the installer's time limit and before any window. The
// start program loads them from a module of their own; the program module
// runs the same code when its entry is called with their switches.
namespace quorvel::start {

inline constexpr std::string_view HAKEN_INSTALL = "--installer-install";
inline constexpr std::string_view HAKEN_UPDATED = "--installer-updated";
inline constexpr std::string_view HAKEN_UNINSTALL = deinstall::HAKEN;

namespace ohne_qt {

using Rolle = std::function<int(const std::vector<std::string>& argumente)>;

// The program's own work at the hooks and the framework's handling after it.
struct Haken {
  // The installer framework's own hook handling; may raise.
  std::function<void(const std::string& schalter)> framework_haken;
  std::function<void()> deinstallation_aufraeumen;
  std::function<void()> kasten_still;
  // `schalter`: the hook switch the framework started the program with.
  std::function<void(const std::string& schalter)> rechtsklick_nach_installation;
};

// The hooks of this build.
Haken haken_vorgabe();

// The volume guardian, which lets go of the Discord mute key we held.
int ton_waechter(const std::vector<std::string>& argumente);

// The converter's capability probe: prints them as one line of text
// (`konverter::ziele::faehigkeiten_text`) and ends with status 0.
int faehigkeiten_messen(const std::vector<std::string>& argumente);

// Runs `rolle`: an error that escapes it goes to standard error as
// "<kind>: <text>" and the status is 1.
int rolle_laufen(const Rolle& rolle, const std::vector<std::string>& argumente) noexcept;

// The hook `schalter`: the program's own work, then the framework's under a
// catch-all that prints one line; always status 0.
int haken(const std::string& schalter, const Haken& haken);

// The module's role for `argumente` (after the program name): the guardian,
// the capability probe or a hook, as `anlauf::ohne_qt` chose.
int ausfuehren(const std::vector<std::string>& argumente);

}  // namespace ohne_qt
}  // namespace quorvel::start
