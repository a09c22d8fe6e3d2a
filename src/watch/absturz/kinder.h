#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "watch/absturz.h"

// The event-log children: one short-lived child per query, found on the
// search path, standard error discarded, bounded by a time-out.
namespace quorvel::absturz::intern {

struct Lauf {
  std::string aus;  // raw standard output
  int exit_code = -1;
};

// Raises AbfrageFehler when the child cannot start or runs past `frist`.
Lauf ausfuehren(const std::vector<std::string>& argumente, std::chrono::milliseconds frist);

Zeitgrenzen zeitgrenzen();

}  // namespace quorvel::absturz::intern
