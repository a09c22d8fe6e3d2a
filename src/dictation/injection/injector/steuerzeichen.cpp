#include "dictation/injection/injector/steuerzeichen.h"

#include <algorithm>

namespace quorvel::injector {

std::string _entschaerfe_steuerzeichen(std::string text) {
  // These bytes never occur inside a UTF-8 sequence, so the text stays valid.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\t' || c == '\v' || c == '\f'; }, ' ');
  return text;
}

}  // namespace quorvel::injector
