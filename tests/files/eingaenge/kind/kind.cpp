// The windowless conversion process with the library's own entry. With
// QUORVEL_TEST_UMWANDLER=schnell a stand-in converter writes "<source>.fertig"
// beside each source, so many processes at once cost no real conversion.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/eingaenge/explorer_umwandeln/prozess.h"

namespace ex = quorvel::eingaenge::explorer_umwandeln;
namespace kv = quorvel::konverter;

int main(int argc, char** argv) {
  std::vector<std::string> argumente(argv + 1, argv + argc);
  ex::ProzessOptionen opt;
  const char* art = std::getenv("QUORVEL_TEST_UMWANDLER");
  if (art && std::string(art) == "schnell") {
    opt.umwandler = [](const kv::ausfuehrung::Auftrag& a, const kv::ausfuehrung::Fortschritt&,
                       const kv::fehler::Abbruch&) {
      kv::ausfuehrung::Ergebnis e;
      e.quelle = a.quelle;
      e.ausgabe = a.quelle.string() + ".fertig";
      std::ofstream(e.ausgabe) << "ok";
      return e;
    };
  }
  ex::prozess(argumente, opt);
}
