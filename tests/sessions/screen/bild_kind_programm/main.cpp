#include <string>
#include <vector>

#include "sessions/screen/bild_kind/kind.h"

int main(int argc, char** argv) {
  return quorvel::bild_kind::main(std::vector<std::string>(argv + 1, argv + argc));
}
