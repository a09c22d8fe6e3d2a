#include <string>
#include <vector>

#include "platform/update_rahmen.h"

int main(int argc, char** argv) {
  std::vector<std::string> argumente(argv + 1, argv + argc);
  return quorvel::platform::update_programm_lauf(argumente);
}
