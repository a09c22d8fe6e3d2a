#pragma once

// Base64url without padding: the form of every relay box id, key and hash.

#include <string>
#include <string_view>

#include "konto/krypto.h"

namespace quorvel::konto::testing {

inline std::string b64u(std::string_view bytes) {
  std::string t = krypto::base64(bytes);
  while (!t.empty() && t.back() == '=') t.pop_back();
  for (char& c : t) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return t;
}

}  // namespace quorvel::konto::testing
