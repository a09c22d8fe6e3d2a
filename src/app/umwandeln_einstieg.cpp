// The right-click menu's windowless conversion as the module the start
// program loads for it: its one exported symbol. Twenty of these start at
// once for one selection, so it reaches neither Qt nor the program proper;
// the one process that converts loads the notice window's module beside it.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/anlauf/entscheidung.h"
#include "app/anlauf/modul.h"
#include "core/dll_suche.h"
#include "files/eingaenge/explorer_umwandeln/prozess.h"

namespace {

namespace ex = quorvel::eingaenge::explorer_umwandeln;
using FensterBauen = ex::Fenster* (*)(ex::Lauf* lauf, ex::Sammelstelle* st, char* fehler, std::size_t laenge);

// Throws with the reason where the module or its window cannot be had; the
// run then goes on without a window.
std::unique_ptr<ex::Fenster> fenster_aus_modul(ex::Lauf& lauf, ex::Sammelstelle* st) {
  namespace anlauf = quorvel::anlauf;
  std::error_code ec;
  const auto programm = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("program path unknown");
  auto geladen = anlauf::eintrag_laden(anlauf::modul_pfad(programm, anlauf::UMWANDELN_FENSTER_DATEI),
                                       anlauf::UMWANDELN_FENSTER_NAME);
  if (const auto* f = std::get_if<anlauf::Ladefehler>(&geladen)) throw std::runtime_error(f->code);
  char fehler[256] = "";
  ex::Fenster* fenster = reinterpret_cast<FensterBauen>(std::get<void*>(geladen))(&lauf, st, fehler, sizeof fehler);
  if (fenster == nullptr) throw std::runtime_error(fehler);
  return std::unique_ptr<ex::Fenster>(fenster);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quorvel_umwandeln_start(int argc, char** argv) {
  const std::vector<std::string> argumente(argv + std::min(argc, 1), argv + argc);
  quorvel::dll_suche::sichern();
  ex::ProzessOptionen opt;
  opt.fenster = fenster_aus_modul;
  ex::prozess(argumente, opt);
}
