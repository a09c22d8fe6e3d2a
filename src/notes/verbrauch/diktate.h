#pragma once

#include "notes/verbrauch/werte.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// The peaks of each dictation: taken while it runs, the last 50 kept newest
// first in "verbrauch.json" of the meter's data folder, and listed as rows
// of ready-made texts.
namespace quorvel::sprachnotizen::verbrauch {

inline constexpr std::size_t DIKTATE_MAX = 50;
inline constexpr const char* DIKTATE_DATEI = "verbrauch.json";

// A dictation in progress. Only the running peaks are kept, not every
// sample: a dictation left running for hours costs no memory.
struct DiktatLauf {
  double beginn = 0.0;  // wall clock at the start
  double sek = 0.0;     // the meter's monotonic clock at the start
  std::size_t proben = 0;
  std::array<std::optional<double>, 5> spitzen{};

  void aufnehmen(const Probe& p);
};

// The record of a finished dictation; none when no sample joined it.
std::optional<DiktatWerte> diktat_abschliessen(const DiktatLauf& d, double sek_jetzt);

// Puts `neu` in front and keeps the newest DIKTATE_MAX.
void diktat_einreihen(std::vector<DiktatWerte>& liste, const DiktatWerte& neu);

// The text of "verbrauch.json" for `liste`.
std::string diktate_json(const std::vector<DiktatWerte>& liste);
std::error_code diktate_speichern(const std::filesystem::path& daten, const std::vector<DiktatWerte>& liste);

// The stored records, at most DIKTATE_MAX. A damaged file is set aside and
// gives none. Never raises.
std::vector<DiktatWerte> diktate_laden(const std::filesystem::path& daten) noexcept;

struct DiktatZeile {
  std::string wann;
  std::string dauer;
  std::string ram;
  std::string reserviert;
  std::string cpu;
  std::string gpu;
  std::string vram;
  std::string beschreibung;
};

std::vector<DiktatZeile> diktat_zeilen(const std::vector<DiktatWerte>& d, double jetzt, std::size_t maximal);

// "42 s", "2:05 min", "1:02:05 h".
std::string dauer(std::int64_t s);

}  // namespace quorvel::sprachnotizen::verbrauch
