// The start program: it shows the splash on the interactive road before the
// program proper is loaded (its libraries take far longer to map and
// relocate than a window takes to show), then hands over to the module
// beside it. It maps no Qt itself: the splash comes from a module of its own,
// and the volume guardian and the installer hooks run from the module
// without Qt, so that a guardian waiting through a whole session stays small.
// Every other branch role loads the program module at once.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/anlauf/entscheidung.h"
#include "app/anlauf/modul.h"

namespace {

using namespace quorvel::anlauf;

std::filesystem::path programm_pfad(const char* argv0) {
  std::error_code ec;
  auto pfad = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return pfad;
  return std::filesystem::absolute(argv0 ? argv0 : "", ec);
}

// Qt takes its own options out of the list it is given: the program proper
// still sees the command line as written.
struct QtArgumente {
  std::vector<std::string> worte;
  std::vector<char*> zeiger;
  int argc = 0;
  QtArgumente(int n, char** argv) : worte(argv, argv + n) {
    for (auto& w : worte) zeiger.push_back(w.data());
    zeiger.push_back(nullptr);
    argc = n;
  }
};

// The module of the roles without Qt. A hook ends with status 0 whatever
// happened, and says so in the installer's own line; the guardian ends with
// status 1, the error on standard error.
int ohne_qt_starten(const std::filesystem::path& programm, const std::string& schalter, int argc, char** argv) {
  auto geladen = eintrag_laden(modul_pfad(programm, OHNE_QT_DATEI), OHNE_QT_NAME);
  if (auto* einstieg = std::get_if<void*>(&geladen)) return reinterpret_cast<OhneQtEinstieg>(*einstieg)(argc, argv);
  const std::string& text = std::get<Ladefehler>(geladen).text;
  if (schalter.starts_with(HAKEN_PRAEFIX)) {
    std::printf("[Installer] Haken %s fehlgeschlagen: %s\n", schalter.c_str(), text.c_str());
    std::fflush(stdout);
    return 0;
  }
  std::fprintf(stderr, "Quorvel: %s\n", text.c_str());
  return 1;
}

// The windowless conversion's module; without it the conversion cannot run.
int umwandeln_starten(const std::filesystem::path& programm, int argc, char** argv) {
  auto geladen = eintrag_laden(modul_pfad(programm, UMWANDELN_DATEI), UMWANDELN_NAME);
  if (auto* einstieg = std::get_if<void*>(&geladen)) return reinterpret_cast<OhneQtEinstieg>(*einstieg)(argc, argv);
  std::fprintf(stderr, "Quorvel: %s\n", std::get<Ladefehler>(geladen).text.c_str());
  return 1;
}

// The application and the shown splash, or nulls where the splash module
// cannot be had: the splash is optional in every respect, and the program
// then makes its own application.
Uebergabe splash_zeigen(const std::filesystem::path& programm, QtArgumente& qt_argumente, SplashEnde& ende) {
  Uebergabe uebergabe;
  const auto datei = modul_pfad(programm, SPLASH_DATEI);
  auto zeigen = eintrag_laden(datei, SPLASH_ZEIGEN_NAME);
  auto beenden = eintrag_laden(datei, SPLASH_ENDE_NAME);
  if (!std::holds_alternative<void*>(zeigen) || !std::holds_alternative<void*>(beenden)) return uebergabe;
  ende = reinterpret_cast<SplashEnde>(std::get<void*>(beenden));
  const std::string bild = splash_bild(programm_wurzel(programm)).string();
  reinterpret_cast<SplashZeigen>(std::get<void*>(zeigen))(&qt_argumente.argc, qt_argumente.zeiger.data(),
                                                          bild.c_str(), &uebergabe);
  return uebergabe;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> argumente(argv + std::min(argc, 1), argv + argc);
  const auto programm = programm_pfad(argc > 0 ? argv[0] : nullptr);
  if (ohne_qt(argumente)) return ohne_qt_starten(programm, argumente.front(), argc, argv);
  if (!argumente.empty() && argumente.front() == UMWANDELN_SCHALTER) return umwandeln_starten(programm, argc, argv);
  Umfeld umfeld;
  if (const char* vorschalt = std::getenv(VORSCHALT_UMGEBUNG)) umfeld.vorschalt = vorschalt;
  static std::unique_ptr<QtArgumente> qt_argumente;
  Uebergabe uebergabe;
  SplashEnde ende = nullptr;
  if (zeigt_splash(argumente, umfeld) && anzeige_erreichbar()) {
    qt_argumente = std::make_unique<QtArgumente>(argc, argv);
    uebergabe = splash_zeigen(programm, *qt_argumente, ende);
  }
  auto geladen = modul_laden(modul_pfad(programm));
  if (const auto* fehler = std::get_if<Ladefehler>(&geladen)) {
    std::fprintf(stderr, "Quorvel: %s\n", fehler->text.c_str());
    if (ende) ende(&uebergabe);
    return 1;
  }
  const int code = std::get<Einstieg>(geladen)(&argc, argv, &uebergabe);
  // The splash is the program's once handed over; the application is ended
  // here, before the process's static objects go.
  uebergabe.splash = nullptr;
  if (ende) ende(&uebergabe);
  return code;
}
