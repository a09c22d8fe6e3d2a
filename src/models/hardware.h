#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// The graphics inventory: taken at most once per process on the thread
// "GpuBestand" and cached; readers never run the chain themselves.
struct Adapter {
  std::string vendor;
  std::string name;
  double vram_gb = 0.0;  // dedicated memory
  bool rechenwerk = true;  // false for display-only and software adapters
};
struct GpuBestand {
  std::vector<Adapter> adapter;
  std::string weg;  // the way that answered; empty: nothing is known
  double dauer_ms = 0.0;
  std::string grund;
  // Empty `weg` means the system could not say, never "no graphics card".
  bool sicher() const { return !weg.empty(); }
  // The computing adapter with the most dedicated memory, the first on
  // ties; none without one.
  std::optional<Adapter> bester() const;
};
// The cached inventory, starting its one fill when none has run; with
// `warte` above 0 it waits up to that many seconds for it. None while no
// inventory is stored. Never runs the chain on the caller's thread.
std::optional<GpuBestand> bestand(double warte = 0.0);
// The detection chain the fill runs; until one is registered the fill
// records that no way ran.
void set_bestand_ermitteln(std::function<GpuBestand()> kette);
// Stores `wert` as the inventory (none: a later read fills anew). Waits
// for a fill still running first.
void bestand_zuruecksetzen(std::optional<GpuBestand> wert = std::nullopt);

// Whether the system reports the AVX2 processor feature; false when it does
// not or cannot say. Never raises.
bool cpu_supports_avx2() noexcept;

}  // namespace quorvel::hardware
