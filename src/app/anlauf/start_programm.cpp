// The start program: it shows the splash on the interactive road before the
// program proper is loaded (its libraries take far longer to map and
// relocate than a window takes to show), then hands over to the module
// beside it. Branch roles and installer hooks load the module at once.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/anlauf/anwendung.h"
#include "app/anlauf/entscheidung.h"
#include "app/anlauf/modul.h"
#include "app/anlauf/splash.h"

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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> argumente(argv + std::min(argc, 1), argv + argc);
  const auto programm = programm_pfad(argc > 0 ? argv[0] : nullptr);
  Umfeld umfeld;
  if (const char* vorschalt = std::getenv(VORSCHALT_UMGEBUNG)) umfeld.vorschalt = vorschalt;
  static std::unique_ptr<QtArgumente> qt_argumente;
  std::unique_ptr<StartApplication> app;
  Splash* splash = nullptr;
  if (zeigt_splash(argumente, umfeld) && anzeige_erreichbar()) {
    qt_argumente = std::make_unique<QtArgumente>(argc, argv);
    app = std::make_unique<StartApplication>(qt_argumente->argc, qt_argumente->zeiger.data());
    splash = start_splash(*app, splash_bild(programm_wurzel(programm)));
  }
  auto geladen = modul_laden(modul_pfad(programm));
  if (const auto* fehler = std::get_if<Ladefehler>(&geladen)) {
    std::fprintf(stderr, "Quorvel: %s\n", fehler->text.c_str());
    delete splash;
    return 1;
  }
  const Uebergabe uebergabe{app.get(), splash};
  const int code = std::get<Einstieg>(geladen)(&argc, argv, &uebergabe);
  return code;
}
