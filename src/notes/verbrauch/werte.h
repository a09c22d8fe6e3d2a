#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The usage meter's shared vocabulary: the measured quantities, the parts of
// the voice notes they are counted for, and the value records of one sample
// and one finished dictation. A value that cannot be measured is an empty
// optional, never 0.
namespace quorvel::sprachnotizen::verbrauch {

inline constexpr double MIB = 1048576.0;
inline constexpr double GB = MIB * 1024;  // what the user sees as GB
inline constexpr std::string_view FEHLT = "-";

// Quantity indices.
inline constexpr int RAM = 0;
inline constexpr int RESERVIERT = 1;
inline constexpr int CPU = 2;
inline constexpr int GPU = 3;
inline constexpr int VRAM = 4;
inline constexpr std::array<int, 5> GROESSEN{RAM, RESERVIERT, CPU, GPU, VRAM};

// Display names by quantity index; for the meter's own texts.
inline constexpr std::array<std::string_view, 5> NAMEN{
    "Arbeitsspeicher genutzt", "Arbeitsspeicher reserviert", "Prozessor", "Grafik", "Grafikspeicher"};

// True for the quantities counted in bytes.
bool ist_speicher(int g);

// Part indices; every per-part sequence is indexed by them.
inline constexpr int APP = 0;
inline constexpr int WECKWORT = 1;
inline constexpr int GROSSES = 2;
inline constexpr int TITEL = 3;
inline constexpr std::array<int, 4> TEILE{APP, WECKWORT, GROSSES, TITEL};

// Period indices of the history series and the graph.
inline constexpr int MINUTE = 0;
inline constexpr int ZEHN_MINUTEN = 1;
inline constexpr int STUNDE = 2;
inline constexpr int TAG = 3;
inline constexpr int WOCHE = 4;
inline constexpr int MONAT = 5;
inline constexpr int GESAMT = 6;

using Pid = std::int64_t;

// The five quantities of one part, or of the sum over parts.
struct Werte {
  double ram = 0.0;         // bytes in use
  double reserviert = 0.0;  // bytes committed
  double cpu = 0.0;         // percent of the whole PC
  std::optional<double> gpu{};
  std::optional<double> vram{};

  // The field quantity `g` selects; `g` must be one of GROESSEN.
  std::optional<double> wert(int g) const;
  // The sum; a graphics value stays absent only while both sides are.
  Werte plus(const Werte& o) const;

  bool operator==(const Werte&) const = default;
};

// One sample. The sampler fills the fields after building it.
struct Probe {
  double unix = 0.0;  // wall clock, seconds since 1970
  double sek = 0.0;   // the meter's monotonic clock
  Werte gesamt;
  std::array<Werte, 4> teile{};
  std::array<bool, 4> aktiv{};  // whether something was measured for the part
  std::optional<std::int64_t> ram_gesamt{};  // installed physical memory, bytes
  bool diktat = false;
  std::optional<double> pc_cpu{};  // load of the whole PC since the previous sample

  bool operator==(const Probe&) const = default;
};

// The peaks of one finished dictation.
struct DiktatWerte {
  double beginn_unix = 0.0;
  std::int64_t dauer_s = 0;
  double spitze_ram = 0.0;
  std::optional<double> spitze_reserviert{};
  double spitze_cpu = 0.0;
  std::optional<double> spitze_gpu{};
  std::optional<double> spitze_vram{};

  bool operator==(const DiktatWerte&) const = default;
};

}  // namespace quorvel::sprachnotizen::verbrauch
