#include "app/anlauf/modul.h"

#include <dlfcn.h>

#include <system_error>

namespace quorvel::anlauf {
namespace {

Ladefehler fehler(const char* code, std::string text) { return {code, std::move(text) + " [" + code + "]"}; }

}  // namespace

std::variant<Einstieg, Ladefehler> modul_laden(const std::filesystem::path& pfad) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(pfad, ec)) {
    return fehler(CODE_MODUL_FEHLT, "Die Programmdatei " + pfad.string() +
                                        " fehlt. Quorvel bitte neu installieren.");
  }
  // Bound at once: a module that lacks a symbol fails here, not in the
  // middle of a dictation.
  void* modul = ::dlopen(pfad.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!modul) {
    const char* grund = ::dlerror();
    return fehler(CODE_MODUL_KAPUTT, "Die Programmdatei " + pfad.string() + " lässt sich nicht laden (" +
                                         std::string(grund ? grund : "unbekannt") +
                                         "). Quorvel bitte neu installieren.");
  }
  ::dlerror();
  void* einstieg = ::dlsym(modul, EINSTIEG_NAME);
  if (!einstieg) {
    return fehler(CODE_EINSTIEG_FEHLT, "Die Programmdatei " + pfad.string() +
                                           " gehört zu keiner passenden Fassung von Quorvel (ihr fehlt der "
                                           "Einstieg). Quorvel bitte neu installieren.");
  }
  return reinterpret_cast<Einstieg>(einstieg);
}

}  // namespace quorvel::anlauf
