#include "dictation/engines/fehlerart.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quorvel::engines {

std::string fehlerart(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> lesbar(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                      &std::free);
  std::string name = status == 0 && lesbar ? lesbar.get() : typeid(e).name();
  auto trenner = name.rfind("::");
  return trenner == std::string::npos ? name : name.substr(trenner + 2);
}

}  // namespace quorvel::engines
