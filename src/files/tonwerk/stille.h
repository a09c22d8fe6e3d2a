#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::konverter::fehler {
class Abbruch;
}
namespace quorvel::stimmerkenner {
class Stimmmodell;
}

// Where people speak in a recording, and which pauses to cut. The analysis
// decodes the first audio track as 16 kHz mono pieces and runs the process's
// shared voice-activity session one 32 ms window at a time; without that
// session it stops with StilleNichtBereit("modell_fehlt") and never guesses
// from the level.
namespace quorvel::tonwerk::stille {

inline constexpr int RATE = 16000;
inline constexpr std::size_t FENSTER = 512;
inline constexpr std::size_t KONTEXT = 64;
inline constexpr double EIN = 0.5;
inline constexpr double AUS = 0.35;
inline constexpr double MIN_SPRACHE_S = 0.12;
inline constexpr double MIN_LUECKE_S = 0.15;
inline constexpr double RAND_S = 0.1;
inline constexpr std::size_t CHUNK = 480000;
inline constexpr double AB_S = 0.7;
inline constexpr double BEHALTEN_S = 0.35;

using Stueck = std::pair<double, double>;
using Stuecke = std::vector<Stueck>;

struct Analyse {
  double dauer = 0.0;
  Stuecke sprache;
  std::vector<float> wahrsch;
  double sprechzeit() const;
};

// Mono pieces pulled one after the other; none at the end.
class Strom {
 public:
  virtual ~Strom() = default;
  virtual std::optional<std::vector<float>> naechstes() = 0;
};

// The first audio track mixed to mono at `rate`, in pieces of at least
// `chunk` samples but the last. Nothing is opened before the first pull; the
// file is closed at the end, on an error or cancel, and when dropped early.
std::unique_ptr<Strom> strom_mono(const std::filesystem::path& pfad, int rate = RATE,
                                  const konverter::fehler::Abbruch* abbruch = nullptr, std::size_t chunk = CHUNK,
                                  std::function<void(double)> fortschritt = {}, std::optional<double> dauer = {});

using SitzungLaden = std::function<std::shared_ptr<const stimmerkenner::Stimmmodell>()>;

// One probability per window of FENSTER samples, the last window padded with
// zeros. The session is had before the first pull, so a missing model is
// told without the file being opened. `laden` stands in for the shared
// session in tests.
std::vector<float> silero_wahrscheinlichkeiten(Strom& strom, const konverter::fehler::Abbruch* abbruch = nullptr,
                                               const SitzungLaden& laden = {});

struct Schwellen {
  double ein = EIN;
  double aus = AUS;
  double min_sprache_s = MIN_SPRACHE_S;
  double min_luecke_s = MIN_LUECKE_S;
  double rand_s = RAND_S;
};

// Hysteresis over the windows, short gaps bridged, short pieces dropped,
// margins added and touching pieces joined; no end beyond `dauer`.
Stuecke sprachstuecke(const std::vector<float>& wahrsch, double dauer, const Schwellen& s = {});

using WahrschFn = std::function<std::vector<float>(Strom&, const konverter::fehler::Abbruch*)>;

// `dauer` is the caller's measure of the file (0 for none); the result's
// duration is the larger of it and the analysed length.
Analyse analysiere(const std::filesystem::path& pfad, double dauer, const konverter::fehler::Abbruch* abbruch = nullptr,
                   std::function<void(double)> fortschritt = {}, const WahrschFn& wahrsch_fn = {});

// The ranges to remove so that no pause is longer than the larger of `ab_s`
// and `behalten_s`: an inner pause keeps `behalten_s`, half on each side, a
// pause at either end keeps half of it beside the speech. No speech, no cut.
std::vector<std::pair<double, double>> pausen_kuerzen(const Stuecke& sprache, double dauer, double ab_s = AB_S,
                                                      double behalten_s = BEHALTEN_S);

}  // namespace quorvel::tonwerk::stille
