#pragma once

#include <functional>
#include <string>

#include "discord/leveldb/fehler.h"

namespace quorvel::discord::leveldb::testing {

// The word of the FormatError `f` raised, "profile:<code>" for a
// ProfileError, empty when it raised nothing.
inline std::string wort(const std::function<void()>& f) {
  try {
    f();
  } catch (const FormatError& e) {
    return e.what();
  } catch (const ProfileError& e) {
    return "profile:" + e.code;
  }
  return "";
}

}  // namespace quorvel::discord::leveldb::testing
