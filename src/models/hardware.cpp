#include "models/hardware.h"

#include <mutex>
#include <stdexcept>

#include "platform/cpu_info.h"

namespace quorvel::hardware {

namespace {
std::mutex mutex;
std::function<GpuInfo()>& slot() {
  static std::function<GpuInfo()> erkennung;
  return erkennung;
}
}  // namespace

GpuInfo detect_gpu() {
  std::function<GpuInfo()> erkennung;
  {
    std::lock_guard lock(mutex);
    erkennung = slot();
  }
  if (!erkennung) throw std::runtime_error("hardware detection not available");
  return erkennung();
}

void set_detect_gpu(std::function<GpuInfo()> erkennung) {
  std::lock_guard lock(mutex);
  slot() = std::move(erkennung);
}

bool cpu_supports_avx2() noexcept {
  try {
    return platform::cpu_has_avx2();
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::hardware
