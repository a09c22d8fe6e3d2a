// The right-click menu's windowless conversion as the module the start
// program loads for it: its one exported symbol. Twenty of these start at
// once for one selection, so it reaches neither Qt nor the program proper.
#include <algorithm>
#include <string>
#include <vector>

#include "core/dll_suche.h"
#include "files/eingaenge/explorer_umwandeln/prozess.h"

extern "C" __attribute__((visibility("default"))) int quorvel_umwandeln_start(int argc, char** argv) {
  const std::vector<std::string> argumente(argv + std::min(argc, 1), argv + argc);
  quorvel::dll_suche::sichern();
  quorvel::eingaenge::explorer_umwandeln::prozess(argumente);
}
