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

// The splash module's entries. The first makes the process's Qt application
// on `argc`/`argv` (which outlive it) and shows the splash of picture
// `bild`; either stays null where it fails. The second deletes whatever of
// both `uebergabe` still holds, at the end of the process.
using SplashZeigen = void (*)(int* argc, char** argv, const char* bild, Uebergabe* aus);
using SplashEnde = void (*)(Uebergabe* uebergabe);
inline constexpr const char* SPLASH_ZEIGEN_NAME = "quorvel_splash_zeigen";
inline constexpr const char* SPLASH_ENDE_NAME = "quorvel_splash_ende";

// The entry of the module without Qt: the command line as the process got
// it; it answers the exit status.
using OhneQtEinstieg = int (*)(int argc, char** argv);
inline constexpr const char* OHNE_QT_NAME = "quorvel_ohne_qt_start";
// The windowless conversion's module has an entry of the same shape.
inline constexpr const char* UMWANDELN_NAME = "quorvel_umwandeln_start";
// Its notice window's module: the entry builds the window for a run and its
// collector, or answers null with the reason.
inline constexpr const char* UMWANDELN_FENSTER_NAME = "quorvel_umwandeln_fenster_bauen";

// The module file is not there, cannot be loaded, or lacks the entry.
inline constexpr const char* CODE_MODUL_FEHLT = "S-301";
inline constexpr const char* CODE_MODUL_KAPUTT = "S-302";
inline constexpr const char* CODE_EINSTIEG_FEHLT = "S-303";

struct Ladefehler {
  std::string code;
  std::string text;  // the sentence for the user, with the code behind it
};

// Loads the module at `pfad` for the process's life and finds the exported
// symbol `name` in it.
std::variant<void*, Ladefehler> eintrag_laden(const std::filesystem::path& pfad, const char* name);

// The program module's entry point.
std::variant<Einstieg, Ladefehler> modul_laden(const std::filesystem::path& pfad);

}  // namespace quorvel::anlauf
