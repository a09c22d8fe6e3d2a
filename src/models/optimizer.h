#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// How this machine's recognition speed is classed: the 30-second windows of
// a recording and the performance classes by compute seconds per window.
namespace quorvel::optimizer {

inline constexpr double FENSTER_S = 30.0;
// The upper bounds of the classes "A" to "D" in seconds per window; above
// the last a machine is class "E".
inline constexpr std::array<std::pair<const char*, double>, 4> KLASSEN{{{"A", 1.5}, {"B", 3.0}, {"C", 6.0}, {"D", 12.0}}};
inline constexpr double GRENZE_C = KLASSEN[2].second;
inline constexpr double GRENZE_D = KLASSEN[3].second;
// Streaming recognition runs on machines up to this class; a fixed bound in
// seconds per window, when set, replaces the class's.
inline constexpr const char* MITLAUF_KLASSE = "D";
inline constexpr std::optional<double> MITLAUF_T_FENSTER_MAX = std::nullopt;
// The highest seconds per window at which streaming recognition may run.
constexpr double mitlauf_grenze() {
  if (MITLAUF_T_FENSTER_MAX) return *MITLAUF_T_FENSTER_MAX;
  for (const auto& [klasse, grenze] : KLASSEN)
    if (std::string_view(klasse) == MITLAUF_KLASSE) return grenze;
  return std::numeric_limits<double>::infinity();
}

// The median of the values; 0.0 for none.
double _median(std::vector<double> werte);
// Seconds per window up to which live preview still suits a machine.
inline constexpr double PREVIEW_MAX_S = 4.0;

// Into how many 30-second windows a recording of `laenge_s` falls; at least 1.
int fenster_anzahl(double laenge_s);
// "A" to "D" by the bounds 1.5, 3.0, 6.0 and 12.0 s per window, else "E".
std::string klassifiziere(double sekunden_je_fenster);
// The upper bound of a class in seconds per window; infinity for "E" and for
// a class that is not listed.
double klassen_grenze(const std::string& klasse);

// The plausible range (lowest, highest) of seconds per window for a model
// name, trimmed; (0.1, 120.0) for a name the table does not list.
std::pair<double, double> grenzen_fuer(const std::string& modell);
// Inside that range, both ends included; 0, NaN and infinity never are.
bool plausibel(double t_fenster, const std::string& modell);

// Whether live preview suits a class: true for "A" and "B", false for "D",
// "E" and any other text, none for "C", which decides by PREVIEW_MAX_S.
std::optional<bool> klasse_preview(const std::string& klasse);

// The bench status words, compared exactly.
inline constexpr const char* STATUS_OK = "ok";
inline constexpr const char* STATUS_UNRUHIG = "unruhig";
inline constexpr const char* STATUS_PARTIAL = "partial";
inline constexpr const char* STATUS_UNPLAUSIBEL = "unplausibel";
inline constexpr const char* STATUS_FEHLER = "fehler";
inline constexpr const char* STATUS_UEBERSPRUNGEN = "uebersprungen";
inline constexpr const char* STATUS_BETRIEB = "betrieb";
// The statuses under which a benchmark's number may be shown.
inline constexpr std::array<const char*, 1> STATUS_ANZEIGBAR = {STATUS_OK};

// The settings keys a measurement writes, in this order.
inline constexpr std::array<const char*, 7> MESSWERT_KEYS = {
    "t_fenster_s", "t_laden_s", "perf_klasse", "bench_status", "beam_size", "measured_rtf", "asr_measurement_key"};

// One benchmark.
struct BenchResult {
  double t_fenster = 0.0;  // median run over the windows, three decimals
  std::vector<double> laeufe;  // each timed run in seconds, in run order
  std::string status = STATUS_FEHLER;
  std::string modell;
  double t_laden = 0.0;  // filled in by the caller; 0.0 when not measured
  int fenster = 1;
  // The result may carry a decision ("ok", "unruhig", "partial").
  bool ok() const;
  // A number of this result may be shown ("ok").
  bool anzeigbar() const;
  bool operator==(const BenchResult&) const = default;
};

// The one rule whether a stored wait with this status may be shown: "ok"
// or "betrieb".
bool zeigt_zahl(const nlohmann::ordered_json& status);

// ---- What the interface may say about the speed of dictation here; every
// text comes from the catalogues.
inline constexpr double ZEIT_HALBE_SEKUNDE = 0.75;
inline constexpr double ZEIT_EINE_SEKUNDE = 1.5;
inline constexpr double ZEIT_OBERGRENZE = 30.0;
// The capped time phrase that completes "after about ...".
std::string zeit_text(const nlohmann::ordered_json& sekunden);
// The wait after releasing the key for a typical dictation; 0.0 when none
// is stored. A stored text that is no number raises std::invalid_argument.
double wartezeit_s(const nlohmann::ordered_json& patch);
struct Karte {
  std::string text;
  std::string tempo;
  std::string hinweis;
  bool angebot = false;
  std::string start;
  bool operator==(const Karte&) const = default;
};
// The performance card from a configuration patch; raises as wartezeit_s.
Karte anzeige(const nlohmann::ordered_json& patch);
// The card in one line.
std::string describe(const nlohmann::ordered_json& patch);

// The benchmark recording shipped with the program (16 kHz mono).
std::filesystem::path bench_wav_path();
// Test seam: another recording; empty restores the shipped one.
void set_bench_wav_for_tests(std::filesystem::path pfad);
// What the machine tells of itself for the tuning values; empty or 0 where
// it cannot tell.
struct Rechner {
  std::string architektur;
  std::string prozessor;
  int logisch = 0;
  int physisch = 0;
  std::uint64_t speicher = 0;  // bytes
  // False when the logical count and the memory could not be read: the key
  // then leaves both out.
  bool bibliothek = true;
};
// This PC; never raises.
Rechner dieser_rechner() noexcept;

// 16 hex digits of a SHA-256 over architecture, processor, logical count and
// whole GiB, joined with "|" (empty parts dropped): the PC the tuning values
// were measured on. No graphics card, no computer name.
std::string hw_key(const Rechner& rechner);
std::string hw_key();

// The thread rule up to version 1.0.61, kept only to recognise a count it
// once wrote into the settings: all physical cores below four, one left free
// from four on, between 1 and 8.
int thread_count_bis_1061(const Rechner& rechner);
int thread_count_bis_1061();

// What the recommendation knows of a PC. `vram_gb` above 0 is real, 0.0 is
// no figure, -1.0 is a query that did not get through; `gpu_sicher` false
// means the graphics inventory did not answer, which is not "no card".
struct MachineProfile {
  std::string gpu_vendor;  // "nvidia", "amd", "intel" or "none"
  std::string gpu_engine;  // "cuda", "vulkan" or "cpu"
  double vram_gb = 0.0;
  double ram_gb = 8.0;
  int phys_cores = 4;
  int logical_cores = 8;
  bool gpu_sicher = true;
  bool operator==(const MachineProfile&) const = default;
};
// This PC; may wait seconds for the graphics detection, so worker threads
// only. Memory and cores fall back together to 8 GB, 4 and 8.
MachineProfile profile_machine();

inline constexpr int THREADS_MAX = 16;
// The performance cores of a hybrid processor, else 0; never raises.
int leistungskerne() noexcept;
// Test seam: the hybrid answer; empty restores the system's.
void set_leistungskerne_for_tests(std::function<int()> quelle);
// (physical, logical) for `prof` (none: this PC); on this PC a hybrid
// processor counts its performance cores only.
std::pair<int, int> _kerne(const MachineProfile* prof = nullptr);
// The engine threads: the physical cores with simultaneous multithreading,
// else one left free from four cores on; between 1 and THREADS_MAX.
int thread_count(const MachineProfile* prof = nullptr);

// A configuration patch: settings keys to values, in insertion order.
using Patch = nlohmann::ordered_json;
Patch _patch(const std::string& tier, const std::string& backend, const std::string& model_size, int threads,
             bool live_preview, bool accuracy_reduced = false, int beam_size = 5);
// The configuration for this profile by hardware alone, with its advisory
// keys.
Patch recommend(const MachineProfile& p);
// A new patch with the measurement of `bench`; a result that may carry no
// decision drops the measured number and class and keeps the rest.
Patch refine(const Patch& patch, const BenchResult& bench);

// The two recogniser offerings and why the smaller one is recommended.
inline constexpr const char* EMPFEHLUNG_PELKO = "pelko";
inline constexpr const char* EMPFEHLUNG_BRIMO = "brimo";
inline constexpr const char* BRIMO_GRUND_OHNE_GPU = "ohne_gpu";
inline constexpr const char* BRIMO_GRUND_LANGSAM = "langsam";
struct ModellWahl {
  std::string empfehlung;
  std::string brimo_grund;
  bool brimo_moeglich = false;
  bool sprache_auto = false;
  bool operator==(const ModellWahl&) const = default;
};
// Which offering to recommend for the last run's patch (null: none) and the
// dictation language; an offering the language rules out is never
// recommended.
ModellWahl modell_wahl(const Patch& patch, const std::string& language);
// The CPU engine's model ladder, largest first.
inline constexpr std::array<const char*, 4> _CPU_LEITER = {"large-v3", "small", "base", "tiny"};
// The next smaller model: an empty name counts as "large-v3", an unknown one
// gives the lowest rung.
std::string kleiner(const std::string& model_size);
// The next larger model; none at the top and for an empty or unknown name.
std::optional<std::string> groesser(const std::string& model_size);

inline constexpr int BENCH_SR = 16000;
inline constexpr int BENCH_LAEUFE = 3;
inline constexpr double BENCH_ABBRUCH_ERSTER_S = 60.0;
inline constexpr double BENCH_ABBRUCH_GESAMT_S = 90.0;
inline constexpr double STREUUNG_MAX = 2.0;

struct BenchOptionen {
  std::string modell = "large-v3-turbo";  // selects the plausible range
  std::optional<std::vector<float>> aufwaerm_audio;  // none: no warm-up
  int laeufe = BENCH_LAEUFE;
  std::optional<double> audio_s;  // none: from the number of samples
  std::function<double()> clock;  // none: the steady clock, in seconds
};
// Times complete recognitions of `audio` after an untimed warm-up: the
// median run per window. A failing warm-up or first run gives "fehler"; a
// later failure ends the series with the runs taken.
BenchResult benchmark(const std::function<void(std::span<const float>)>& transcribe_fn, std::span<const float> audio,
                      const BenchOptionen& o = {});

}  // namespace quorvel::optimizer
