#pragma once

#include <optional>
#include <string>

#include "scoped_env.h"
#include "watch/faden_streng.h"

namespace quorvel::testing {

// While it lives, the interface-thread guard carries a foreign call over
// instead of raising: for tests of that carrying itself.
class FadenNachsicht {
 private:
  ScopedEnv marke_{std::string(fadenwache::STRENG_MARKE), std::string()};
};

}  // namespace quorvel::testing
