#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

// Is there memory enough to load a model now? The measure is the machine's
// commit headroom, not the free physical memory: allocations fail when the
// commit is exhausted while physical memory still looks sufficient. The
// guard only waits a little or refuses, with a sentence for the user; it
// never switches models. When memory cannot be measured it never stands in
// the way. No state, no thread, no log.
namespace quorvel::speicher_wache {

inline constexpr double GB = 1073741824.0;
inline constexpr double ZUSCHLAG_GB = 0.4;
inline constexpr double FAKTOR = 1.25;
inline constexpr double WARTEN_S = 10.0;
inline constexpr double TAKT_S = 0.5;
inline constexpr double KLEINSTER_TAKT_S = 0.05;

struct Messung {
  double phys_frei_gb = 0.0;
  double commit_frei_gb = 0.0;
};

// Not enough commit for a step; what() is the user sentence (no code, no
// path).
class SpeicherKnapp : public std::runtime_error {
 public:
  explicit SpeicherKnapp(const std::string& satz, std::string schritt = "", double frei_gb = 0.0,
                         double noetig_gb = 0.0)
      : std::runtime_error(satz), schritt(std::move(schritt)), frei_gb(frei_gb), noetig_gb(noetig_gb) {}
  std::string schritt;
  double frei_gb;
  double noetig_gb;
  std::string code = "A-106";
};

using Messer = std::function<std::optional<Messung>()>;

// None when memory cannot be measured.
std::optional<Messung> messen() noexcept;

// The need of loading the file at `pfad`: its size times `faktor` plus
// `zuschlag`; the surcharge alone when the size cannot be read.
double modell_bedarf_gb(const std::filesystem::path& pfad, double faktor = FAKTOR,
                        double zuschlag = ZUSCHLAG_GB) noexcept;

// Raises SpeicherKnapp when less than `noetig_gb` commit is free.
void pruefen(double noetig_gb, const std::string& schritt = "schritt", const Messer& messer = {});

struct Warten {
  double warten_s = WARTEN_S;
  double takt_s = TAKT_S;
  Messer messer;
  // Monotonic seconds and a sleep, replaceable so waiting runs without time.
  std::function<double()> uhr;
  std::function<void(double)> schlafen;
};

// Checks at once, then after each pause until the wait is over; raises the
// last check's SpeicherKnapp.
void abwarten(double noetig_gb, const std::string& schritt = "schritt", const Warten& warten = {});

// The process's peak resident memory in MB; 0.0 when it cannot be read.
double spitze_mb() noexcept;

// What the guard asks of the translation layer; each may raise.
struct Sprache {
  std::function<bool(const std::string& key)> hat;
  std::function<std::string(const std::string& key, const std::map<std::string, std::string>& werte)> t;
  // Whether the interface language now in force writes a decimal comma.
  std::function<bool()> mit_komma;
};
void sprache_setzen(Sprache sprache);

// The user sentence of `key` with both figures to one decimal.
std::string satz(const std::string& key, double frei, double noetig);

}  // namespace quorvel::speicher_wache
