#include "dictation/nachbearbeitung_modell/lauf.h"

#include <mutex>
#include <set>

namespace quorvel::nachbearbeitung_modell {

namespace {

// One leaf lock for both, so each check-and-set is one step.
struct Gedaechtnis {
  std::mutex sperre;
  std::set<std::string> gesagt;
  std::string ausgefallen;
};

Gedaechtnis& gedaechtnis() {
  static Gedaechtnis g;
  return g;
}

}  // namespace

std::string _einmal(const std::string& schluessel, std::string_view satz) {
  auto& g = gedaechtnis();
  const std::lock_guard lock(g.sperre);
  return g.gesagt.insert(schluessel).second ? std::string(satz) : std::string();
}

std::string ausgefallen() {
  auto& g = gedaechtnis();
  const std::lock_guard lock(g.sperre);
  return g.ausgefallen;
}

void ausfall_setzen(const std::string& grund) {
  auto& g = gedaechtnis();
  const std::lock_guard lock(g.sperre);
  g.ausgefallen = grund;
}

void zuruecksetzen() {
  auto& g = gedaechtnis();
  const std::lock_guard lock(g.sperre);
  g.gesagt.clear();
  g.ausgefallen.clear();
}

}  // namespace quorvel::nachbearbeitung_modell
