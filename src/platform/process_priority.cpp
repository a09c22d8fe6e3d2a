#include "platform/process_priority.h"

#include <atomic>

namespace quorvel::platform {
namespace {

std::atomic<std::uint32_t>& recorded_class() {
  static std::atomic<std::uint32_t> value{NORMAL_PRIORITY_CLASS};
  return value;
}

}  // namespace

Result<std::uint32_t> GetPriorityClass() { return Result<std::uint32_t>::success(recorded_class().load()); }

Result<bool> SetPriorityClass(std::uint32_t priority_class) {
  recorded_class().store(priority_class);
  return Result<bool>::success(true);
}

}  // namespace quorvel::platform
