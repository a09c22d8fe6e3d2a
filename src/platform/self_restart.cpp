#include "platform/self_restart.h"

#include <mutex>

#include "platform/child_process.h"
#include "platform/process.h"
#include "platform/run_kind.h"

namespace quorvel::platform {
namespace {

struct Aufzeichnung {
  std::mutex mu;
  int starts = 0;
  std::optional<std::uint32_t> fehler;
};

Aufzeichnung& aufzeichnung() {
  static Aufzeichnung a;
  return a;
}

}  // namespace

Result<bool> start_self_again() {
  if (measurement_run()) {
    Aufzeichnung& a = aufzeichnung();
    std::lock_guard lock(a.mu);
    if (a.fehler) return Result<bool>::failure(*a.fehler, "start refused");
    ++a.starts;
    return Result<bool>::success(true);
  }
  ChildRequest anfrage;
  anfrage.program = own_executable();
  anfrage.input_null = true;
  auto kind = start_child(anfrage);
  if (!kind.ok()) return Result<bool>::failure(kind.last_error, kind.error_text);
  return Result<bool>::success(true);
}

int sim_self_restarts() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  return a.starts;
}

void sim_self_restart_fails(std::optional<std::uint32_t> error) {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  a.fehler = error;
}

void sim_self_restart_reset() {
  Aufzeichnung& a = aufzeichnung();
  std::lock_guard lock(a.mu);
  a.starts = 0;
  a.fehler.reset();
}

}  // namespace quorvel::platform
