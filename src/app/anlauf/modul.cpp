#include "app/anlauf/modul.h"

#include <dlfcn.h>

#include <system_error>
#include <utility>

namespace quorvel::anlauf {
namespace {

Ladefehler fehler(const char* code, std::string text) { return {code, std::move(text) + " [" + code + "]"}; }

}  // namespace

std::variant<void*, Ladefehler> eintrag_laden(const std::filesystem::path& pfad, const char* name) {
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
  void* einstieg = ::dlsym(modul, name);
  if (!einstieg) {
    return fehler(CODE_EINSTIEG_FEHLT, "Die Programmdatei " + pfad.string() +
                                           " gehört zu keiner passenden Fassung von Quorvel (ihr fehlt der "
                                           "Einstieg). Quorvel bitte neu installieren.");
  }
  return einstieg;
}

std::variant<Einstieg, Ladefehler> modul_laden(const std::filesystem::path& pfad) {
  auto geladen = eintrag_laden(pfad, EINSTIEG_NAME);
  if (auto* fehler = std::get_if<Ladefehler>(&geladen)) return std::move(*fehler);
  return reinterpret_cast<Einstieg>(std::get<void*>(geladen));
}

}  // namespace quorvel::anlauf
