#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Step 1 of the voice bot's set-up: can this PC run the bot with its local
// AI beside Discord and a game? A traffic light, one sentence, and four
// check points. A value that could not be measured is unknown, never 0:
// it never makes the PC "too weak" by itself.
namespace quorvel::discord_bot::ampel {

inline constexpr double GUT_GRAFIK_GB = 6.0;
inline constexpr int GUT_RAM_GB = 16;
inline constexpr int MIN_RAM_GB = 8;
inline constexpr int GUT_KERNE = 6;
inline constexpr int MIN_KERNE = 4;
inline constexpr std::int64_t PLATZ_RESERVE_MB = 500;

struct Gpu {
  std::string name;
  double vram_gb = -1.0;  // -1.0 unknown, 0.0 none reported
  std::string vendor = "none";
  std::string engine = "cpu";
  bool vulkan = false;
};

struct Punkt {
  std::string id, titel, wert, kurz;
  std::optional<std::string> name;  // the graphics point only
  std::string soll, soll_kurz;
  double anteil = 0;
  bool ok = false;
  std::string hinweis;
};

struct Ergebnis {
  std::string stufe;  // "gut", "langsam", "zu_schwach", "unbekannt"
  std::string satz;
  std::vector<Punkt> punkte;
  std::string gpu;
};

double ram_gb() noexcept;
int kerne() noexcept;
Gpu gpu() noexcept;
// None when the drive cannot be asked.
std::optional<std::int64_t> platz_frei_mb(const std::filesystem::path& ordner);
std::string gb(double x);
double anteil(double ist, double soll);

// `ram` and `kerne` as measured (tests give their own).
struct Messung {
  double ram_gb;
  int kerne;
  std::optional<std::int64_t> frei_mb;
};
Ergebnis messen(const std::filesystem::path& ordner, double fehlend_mb, const std::optional<Gpu>& g = std::nullopt);
Ergebnis bewerten(const Messung& m, double fehlend_mb, const Gpu& g);

// Graphics memory the AI may count on: 0.0 no suitable card, -1.0 unknown.
double grafikspeicher_gb(const std::optional<Gpu>& g = std::nullopt);

}  // namespace quorvel::discord_bot::ampel
