#pragma once

#include <memory>
#include <string_view>

#include "core/modul_register.h"

// The running main program, found without ever making a second one: a copy
// would not know the running controller and would cost the interface a long
// stall. The program's entry registers itself under its entry name and under
// "main" (`anmelden`); `hauptmodul` is the safety net for callers such as the
// crash dialog and the main QML bridge.
namespace quorvel::hauptmodul {

inline constexpr std::string_view MAIN = "main";
// The name the running program's entry object is registered under first.
inline constexpr std::string_view EINSTIEG = "__main__";

// Whether `einstieg` is the application's own main program: its member
// QUORVEL_HAUPTMODUL exists and is true (a type without it is a tool).
template <class T>
bool ist_hauptmodul(const T& einstieg) {
  if constexpr (requires { static_cast<bool>(einstieg.QUORVEL_HAUPTMODUL); }) {
    return static_cast<bool>(einstieg.QUORVEL_HAUPTMODUL);
  } else {
    return false;
  }
}

// Called once by the program's entry near its start: registers it under
// EINSTIEG, then under MAIN unless a module of that name exists already.
template <class T>
void anmelden(const std::shared_ptr<T>& einstieg,
              modul_register::Register& reg = modul_register::prozess()) {
  reg.registrieren_falls_frei(std::string(EINSTIEG), modul_register::als_modul(einstieg));
  reg.registrieren_falls_frei(std::string(MAIN), modul_register::als_modul(einstieg));
}

// The module registered under MAIN; else the entry module when it is the
// application's own; else MAIN loaded through its loader, which makes a main
// program in this process (only outside the running application, e.g. in a
// tool). Raises only in that last case, with the loader's error.
template <class T>
std::shared_ptr<T> hauptmodul(modul_register::Register& reg = modul_register::prozess()) {
  if (auto main = reg.nachschlagen<T>(MAIN)) return main;
  if (auto modul = reg.nachschlagen(EINSTIEG); modul && modul->typ == typeid(T)) {
    auto einstieg = std::static_pointer_cast<T>(modul->objekt);
    if (ist_hauptmodul(*einstieg)) return einstieg;
  }
  return reg.laden<T>(MAIN);
}

}  // namespace quorvel::hauptmodul
