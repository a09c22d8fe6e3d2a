#pragma once

#include <sys/types.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// The peak resident set (VmHWM) the benches report memory by, and the
// resident set by mapping.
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

// Resident memory in MB by mapping, of this process (pid 0) or of another:
// file mappings by their file, anonymous ones by kind ([heap], [stack],
// "anonym").
inline std::map<std::string, double> nach_abbildung(pid_t pid = 0) {
  std::ifstream smaps(pid == 0 ? std::string("/proc/self/smaps") : "/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, double> summe;
  std::string zeile, aktuell;
  while (std::getline(smaps, zeile)) {
    if (!zeile.empty() && std::isxdigit(static_cast<unsigned char>(zeile[0])) && zeile.find('-') < 17 &&
        zeile.find(':') > 17) {
      std::istringstream teile(zeile);
      std::string bereich, rechte, versatz, geraet, inode, pfad;
      teile >> bereich >> rechte >> versatz >> geraet >> inode;
      std::getline(teile, pfad);
      pfad.erase(0, pfad.find_first_not_of(' '));
      aktuell = pfad.empty() ? "anonym" : pfad;
    } else if (zeile.starts_with("Rss:")) {
      summe[aktuell] += std::strtod(zeile.c_str() + 4, nullptr) / 1024.0;
    }
  }
  return summe;
}

}  // namespace quorvel::bench
