// The roles without Qt as the module the start program loads for them: its
// one exported symbol. Nothing here may reach Qt, or the guardian would hold
// the toolkit's memory for a whole session.
#include <algorithm>
#include <string>
#include <vector>

#include "app/start/ohne_qt_rollen.h"
#include "core/dll_suche.h"

extern "C" __attribute__((visibility("default"))) int quorvel_ohne_qt_start(int argc, char** argv) {
  const std::vector<std::string> argumente(argv + std::min(argc, 1), argv + argc);
  quorvel::dll_suche::sichern();
  return quorvel::start::ohne_qt::ausfuehren(argumente);
}
