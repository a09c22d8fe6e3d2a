#pragma once

#include <cstdlib>

// CI runs the benchmarks that state a goal once in a short form, so every
// log shows the ratio; QUORVEL_BENCH_KURZ set and not empty asks for it.
namespace quorvel::bench {

inline bool kurzlauf() {
  const char* kurz = std::getenv("QUORVEL_BENCH_KURZ");
  return kurz != nullptr && *kurz != '\0';
}

}  // namespace quorvel::bench
