#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

// The peak resident set (VmHWM) the benches report memory by.
namespace quorvel::bench {

// Of this process (pid 0) or of another, in kB; 0 where it cannot be read.
// Read from /proc rather than wait4: a child's rusage also carries the image
// it was spawned from.
inline long spitze_kb(pid_t pid = 0) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
  for (std::string zeile; std::getline(status, zeile);) {
    if (zeile.rfind("VmHWM:", 0) == 0) return std::stol(zeile.substr(6));
  }
  return 0;
}

inline double spitze_mb(pid_t pid = 0) { return static_cast<double>(spitze_kb(pid)) / 1024.0; }

// Lets this process's high-water mark start again from its present resident
// set.
inline void spitze_zuruecksetzen() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace quorvel::bench
