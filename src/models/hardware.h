#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Hardware detection: the machine's graphics inventory, taken once per
// process in the background, and the choice of the speech engine's build
// from it. Qt-free; includes core and platform only.
namespace quorvel::hardware {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> ENGINE_ASSET = {{
    {"cuda", "whisper-cuda.zip"},
    {"vulkan", "whisper-vulkan.zip"},
    {"cpu", "whisper-cpu.zip"},
}};

// Video memory that no way could tell.
inline constexpr double VRAM_UNBEKANNT = -1.0;

struct GpuInfo {
  std::string vendor;   // "nvidia", "amd", "intel" or "none"
  std::string name;
  double vram_gb = 0.0;  // above 0 a figure, 0.0 none, VRAM_UNBEKANNT unknown
  std::string engine;    // "cuda", "vulkan" or "cpu"
  std::string reason;    // the translated reason text
  bool sicher = true;    // false when the choice rests on a gap in knowledge
  bool operator==(const GpuInfo&) const = default;
};

// The engine build for this machine. May start nvidia-smi and wait up to
// about 18.5 s for the inventory: worker threads only. Never raises.
GpuInfo detect_gpu();
// Test seam: detect_gpu answers through `erkennung`; empty restores the
// real detection. Reason texts come from modelltexte.
void set_detect_gpu(std::function<GpuInfo()> erkennung);

// One graphics unit as one way of the inventory saw it.
struct Adapter {
  std::string name;
  std::string vendor = "unbekannt";
  double vram_gb = 0.0;  // dedicated memory in GiB, two decimals
  std::string luid;      // "0x" and 16 upper-case hex digits, or empty
  bool rechenwerk = true;  // false for software, mirror, remote and virtual adapters
  std::string treiber;   // driver version, or empty
  bool operator==(const Adapter&) const = default;
};
struct GpuBestand {
  std::vector<Adapter> adapter;
  std::string weg;  // "dxgi", "registry", "cim"; empty: nothing is known
  double dauer_ms = 0.0;
  std::string grund;
  bool operator==(const GpuBestand&) const = default;

  std::vector<Adapter> echte() const;
  bool vorhanden() const { return !echte().empty(); }
  // Empty `weg` means the system could not say, never "no graphics card".
  bool sicher() const { return !weg.empty(); }
  // Distinct vendors of `echte`, sorted.
  std::vector<std::string> hersteller() const;
  // The member of `echte` with the most dedicated memory, the first on
  // ties; none without one.
  std::optional<Adapter> bester() const;
};

// The cached inventory, starting its one fill when none has run; with
// `warte` above 0 it waits up to that many seconds for it. None while no
// inventory is stored. Never runs the chain on the caller's thread.
std::optional<GpuBestand> bestand(double warte = 0.0);
// Starts the background fill unless an inventory is stored or a fill runs;
// returns at once. A failed thread start raises and leaves no registration.
void bestand_anstossen();
// Stores `wert` as the inventory (none: a later read fills anew). Waits
// for a fill still running first, so its late result cannot overwrite it.
void bestand_zuruecksetzen(std::optional<GpuBestand> wert = std::nullopt);
// The chain itself, synchronously: the first way that reports an adapter
// wins. Never fails because of a way.
GpuBestand bestand_ermitteln();

// The chain's ways by name, in order; the chain looks them up at each run.
using BestandWeg = std::function<std::vector<Adapter>()>;
using BestandWege = std::vector<std::pair<std::string, BestandWeg>>;
BestandWege BESTAND_WEGE();
// Test seam: the chain runs `wege` instead (none restores BESTAND_WEGE).
void set_bestand_wege(std::optional<BestandWege> wege);

// The processor features AVX (39) and AVX2 (40); false when absent or on
// any doubt. Never raise.
bool cpu_supports_avx() noexcept;
bool cpu_supports_avx2() noexcept;

}  // namespace quorvel::hardware
