#include <string>
#include <vector>

#include "core/schreibsperre.h"
#include "sessions/sitzung_kind/aufnehmer.h"

int main(int argc, char** argv) {
  quorvel::schreibsperre::scharf("Test des Aufnahmeprozesses");
  return quorvel::sitzung_kind::kind_main(std::vector<std::string>(argv + 1, argv + argc));
}
