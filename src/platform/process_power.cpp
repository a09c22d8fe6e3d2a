#include "platform/process_power.h"

#include <atomic>

namespace quorvel::platform {
namespace {

std::atomic<bool> mode{false};
std::atomic<int> calls{0};

}  // namespace

Result<bool> SetProcessEfficiencyMode(bool on) {
  mode.store(on);
  ++calls;
  return Result<bool>::success(true);
}

bool ProcessEfficiencyMode() { return mode.load(); }

int ProcessEfficiencyModeCalls() { return calls.load(); }

}  // namespace quorvel::platform
