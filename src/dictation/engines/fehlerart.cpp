#include "dictation/engines/fehlerart.h"

#include "core/call_stack.h"

#include <typeinfo>

namespace quorvel::engines {

std::string fehlerart(const std::exception& e) {
  std::string name = call_stack::demangle(typeid(e).name());
  auto trenner = name.rfind("::");
  return trenner == std::string::npos ? name : name.substr(trenner + 2);
}

}  // namespace quorvel::engines
