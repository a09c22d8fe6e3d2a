#include "platform/shell_open.h"

#include <mutex>

#include "platform/child_process.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Aufzeichnung {
  std::mutex mu;
  std::vector<std::string> geoeffnet;
};

Aufzeichnung& aufzeichnung() {
  static Aufzeichnung a;
  return a;
}

}  // namespace

bool shell_open(const std::string& ziel) {
  if (measurement_run()) {
    Aufzeichnung& a = aufzeichnung();
    std::lock_guard lock(a.mu);
    a.geoeffnet.push_back(ziel);
    return true;
  }
  // The handler lives on by itself; the dropped child is reaped when it ends.
  ChildRequest anfrage;
  anfrage.program = "/usr/bin/xdg-open";
  anfrage.arguments = {ziel};
  anfrage.input_null = true;
  return start_child(anfrage).ok();
}

std::vector<std::string> sim_shell_geoeffnet() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  return a.geoeffnet;
}

void sim_shell_leeren() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  a.geoeffnet.clear();
}

}  // namespace quorvel::platform
