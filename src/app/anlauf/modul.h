#pragma once

#include <filesystem>
#include <string>
#include <variant>

class QApplication;

namespace quorvel::anlauf {

class Splash;

// What the start program hands the module: the Qt application and the
// shown splash it made, or nulls where it made none (every branch role,
// no display, a native start window in front).
struct Uebergabe {
  QApplication* app = nullptr;
  Splash* splash = nullptr;
};

// The module's one exported entry point; it answers the exit status.
using Einstieg = int (*)(int* argc, char** argv, const Uebergabe* uebergabe);
inline constexpr const char* EINSTIEG_NAME = "quorvel_programm_start";

// The module file is not there, cannot be loaded, or lacks the entry.
inline constexpr const char* CODE_MODUL_FEHLT = "S-301";
inline constexpr const char* CODE_MODUL_KAPUTT = "S-302";
inline constexpr const char* CODE_EINSTIEG_FEHLT = "S-303";

struct Ladefehler {
  std::string code;
  std::string text;  // the sentence for the user, with the code behind it
};

// Loads the module for the process's life and finds its entry point.
std::variant<Einstieg, Ladefehler> modul_laden(const std::filesystem::path& pfad);

}  // namespace quorvel::anlauf
