#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// What the engine provisioning needs of the hardware detection: the archive
// of each engine variant, and the detection itself through a slot that the
// detection fills. Until it does, asking raises.
namespace quorvel::hardware {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> ENGINE_ASSET = {{
    {"cuda", "whisper-cuda.zip"},
    {"vulkan", "whisper-vulkan.zip"},
    {"cpu", "whisper-cpu.zip"},
}};

struct GpuInfo {
  std::string vendor;
  std::string name;
  double vram_gb = 0.0;
  std::string engine;  // "cuda", "vulkan" or "cpu"
  std::string reason;  // a translation key
  bool sicher = false;  // false when no detection path gave a definite answer
};

// May start child processes and wait seconds: worker threads only. Raises
// std::runtime_error while no detection is registered.
GpuInfo detect_gpu();
void set_detect_gpu(std::function<GpuInfo()> erkennung);

// Whether the system reports the AVX2 processor feature; false when it does
// not or cannot say. Never raises.
bool cpu_supports_avx2() noexcept;

}  // namespace quorvel::hardware
