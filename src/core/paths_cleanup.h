#pragma once

#include <string>
#include <utility>
#include <vector>

// At uninstall: removes from the shared asset folder exactly what the program
// created there itself, and nothing else.
namespace quorvel::paths {

struct RaeumBericht {
  std::string wurzel;  // the shared root; empty when there is none
  std::vector<std::string> geraeumt;  // gone (dry run: would go); the root last
  std::vector<std::string> stehengelassen;  // not the program's; the root last if it stayed
  std::vector<std::pair<std::string, std::string>> fehler;  // path and reason
};

// With `trocken` nothing is touched. Never raises an operating-system error;
// the write lock's refusal passes.
RaeumBericht gemeinsam_raeumen(bool trocken = false);

// The guard before any deletion: empty when clearing `wurzel` is allowed,
// else the reason (a bad shape, a drive or share root, another folder name).
std::string raeumen_verboten(const std::string& wurzel);

}  // namespace quorvel::paths
