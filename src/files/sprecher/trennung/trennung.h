#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::core {
class CancelEvent;
}

// The records of a separation run, local or through the cloud: the settings
// of the local engine and the result both paths return.
namespace quorvel::sprecher::trennung {

inline constexpr int RATE = 16000;
inline constexpr std::size_t FENSTER = 160000;
inline constexpr std::size_t RAHMEN_VORSCHUB = 270;
inline constexpr std::size_t RAHMEN_LAENGE = 991;
inline constexpr int MAX_SPRECHER = 8;
inline constexpr std::size_t MAX_FENSTER = 1200;
inline constexpr double MAX_VORSCHUB_S = 0.9 * FENSTER / RATE;
inline constexpr std::size_t MAX_DAUER_S = 10800;
inline constexpr std::size_t MIN_SAMPLES = 4800;
inline constexpr std::size_t MIN_ABDRUCK_SAMPLES = 4000;
// Which of the three local voices speak in each of the segmentation
// model's seven classes.
inline constexpr float POWERSET[7][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                         {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

struct Einstellungen {
  double vorschub_s = 1.0;
  double schwelle = 0.35;
  double min_anteil = 0.05;
  double min_abdruck_s = 0.5;
  double min_segment_s = 0.15;
  double luecke_s = 0.25;
  int stapel = 8;
  bool verfeinern = true;
};

struct Segment {
  double start = 0.0;
  double ende = 0.0;
  std::string sprecher;
  bool operator==(const Segment&) const = default;
};

struct Ergebnis {
  std::vector<Segment> segmente;
  int anzahl = 0;
  double dauer_s = 0.0;
  std::string modell;
  double rechenzeit_s = 0.0;

  // The stored form: [start, end, label] per segment, times to three
  // decimals (ties to even).
  nlohmann::ordered_json als_liste() const;
};

// A float tensor crossing a model's boundary.
struct Tensor {
  std::vector<std::int64_t> form;
  std::vector<float> werte;
};

// A loaded model: its first input's name and a run that feeds one named
// tensor and returns every output in model order.
class Netz {
 public:
  virtual ~Netz() = default;
  virtual std::string eingang() const = 0;
  virtual std::vector<Tensor> laufen(const std::string& name, const Tensor& ein) = 0;
};
using SitzungsFabrik = std::function<std::unique_ptr<Netz>(const std::string& pfad)>;

// ONNX Runtime on the processor with `faeden` threads inside an operator.
SitzungsFabrik onnx_fabrik(int faeden);
// Half the processors, at most 4, at least 1.
int _standard_faeden();

struct EngineOptionen {
  std::optional<std::string> ordner;
  std::string stimme = "campplus-zh-en";
  std::optional<int> faeden;
  std::optional<Einstellungen> einstellungen;
  SitzungsFabrik sitzung;  // empty: ONNX Runtime
};

using Fortschritt = std::function<void(double anteil, std::string_view phase)>;
using DiktatAktiv = std::function<bool()>;
struct LaufOptionen {
  std::optional<double> anzahl;  // a fraction is cut toward zero
  Fortschritt fortschritt;
  const core::CancelEvent* abbrechen = nullptr;
  DiktatAktiv diktat_aktiv;
};

// What the window and voice-print passes hand to the assembly.
struct Vorarbeit {
  std::vector<std::size_t> starts;
  std::vector<std::vector<float>> aktiv_l;  // frames x 3, row-major
  std::vector<std::vector<float>> weich_l;  // frames x 3, row-major
  std::vector<std::vector<float>> abdruecke;
  std::vector<std::pair<std::size_t, int>> herkunft;
  std::vector<double> dauer_l;
  double dauer_s = 0.0;
  std::size_t r_fenster = 0;
};

// The local speaker separation: segmentation model, voice prints and
// clustering, in-process on the processor. One run at a time in the whole
// process; raises only fehler::SprecherFehler. Creating it loads nothing.
class Sprechertrennung {
 public:
  // Raises "modell_fehlt" for a voice model that is neither the own one nor
  // a catalogue voice-print model.
  explicit Sprechertrennung(EngineOptionen o = {});
  ~Sprechertrennung();
  Sprechertrennung(const Sprechertrennung&) = delete;
  Sprechertrennung& operator=(const Sprechertrennung&) = delete;

  std::string modell() const;
  bool bereit() const;
  int faeden() const { return faeden_; }
  Einstellungen einstellungen() const;
  void einstellungen_setzen(const Einstellungen& e);

  Ergebnis trenne(std::span<const float> audio, const LaufOptionen& o = {});
  // The file is read before the lock is taken.
  Ergebnis trenne_datei(const std::filesystem::path& pfad, const LaufOptionen& o = {});
  // Drops both models after a running separation ended; the next run loads
  // them again.
  void schliessen();

  Ergebnis _zusammensetzen(const Vorarbeit& vor, std::optional<int> anzahl) const;
  static std::vector<std::int64_t> _kleine_aufloesen(const std::vector<std::vector<float>>& e,
                                                     const std::vector<std::int64_t>& etik,
                                                     const std::vector<double>& dauer, double min_anteil);
  std::vector<float> _abdruck(std::span<const float> ton);

 private:
  Ergebnis _trenne(std::span<const float> audio, const LaufOptionen& o);
  void _laden();
  Vorarbeit passieren(std::span<const float> x, const Einstellungen& e, const LaufOptionen& o);
  Ergebnis zusammensetzen(const Vorarbeit& vor, std::optional<int> anzahl, const Einstellungen& e) const;

  std::optional<std::string> ordner_;
  std::string stimme_;
  int faeden_;
  mutable std::mutex einstellungen_mutex_;
  Einstellungen einstellungen_;
  SitzungsFabrik sitzung_;
  std::unique_ptr<Netz> seg_;
  std::unique_ptr<Netz> emb_;
};

// One progress report, the share kept within [0, 1]; a failing callback is
// ignored.
void _melde(const Fortschritt& f, double anteil, std::string_view phase) noexcept;
// Rests in 0.2 s steps while a dictation runs; "abgebrochen" when the
// cancel event is or becomes set.
void _warten(const DiktatAktiv& diktat_aktiv, const core::CancelEvent* abbrechen);

}  // namespace quorvel::sprecher::trennung
