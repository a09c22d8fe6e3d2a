#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "sessions/audio/spurbau/spurbau.h"

// The user's microphone as one gap-free track of a session, on the session
// clock (100 ns ticks) from `anfang`: a stream of its own beside the
// dictation recorder's, every dropout filled with silence, a lost device
// searched again under its name and never silently replaced by another.
namespace quorvel::sitzung_mikrofon {

inline constexpr double LUECKE_AB_S = 0.25;
inline constexpr double TOT_NACH_S = 1.5;
inline constexpr double NEUVERSUCH_S = 1.0;
inline constexpr double TAKT_S = 0.02;
inline constexpr int STILLE_STUECK_S = 10;
inline constexpr int TARGET_SR = 16000;
inline constexpr std::int64_t ADC_FENSTER = 20'000'000;

// One channel at the target rate; never empty.
using AufTon = std::function<void(std::span<const float> block)>;
// The audio library's callback: `indata` frames × `kanaele` interleaved,
// `adc` the first sample's capture time on the stream clock (0: none),
// `status` its flags.
using Rueckruf = std::function<void(std::span<const float> indata, int kanaele, double adc, unsigned status)>;

class Strom {
 public:
  virtual ~Strom() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void close() = 0;
  virtual double samplerate() const = 0;
  // The stream's own clock in seconds, when it has one.
  virtual std::optional<double> time() const { return std::nullopt; }
};

struct Geoeffnet {
  std::unique_ptr<Strom> strom;  // opened, not started
  std::string name;              // "" when it cannot be told
};
// Opens one stream or raises.
using Oeffner = std::function<Geoeffnet(Rueckruf)>;

class LaeuftSchon : public std::logic_error {
 public:
  LaeuftSchon() : std::logic_error("laeuft schon") {}
};
class GehtNichtAuf : public std::runtime_error {
 public:
  GehtNichtAuf() : std::runtime_error("Mikrofon geht nicht auf") {}
};

struct Zahlen {
  std::atomic<std::int64_t> bloecke{0}, quelle{0}, ausgabe{0}, luecken{0}, stille{0}, aussetzer{0},
      neu_geoeffnet{0}, fehlversuche{0};
};

struct Optionen {
  std::optional<std::int64_t> anfang;  // none: the clock when the worker starts
  Oeffner oeffner;                     // required: the opener for the chosen device and name
  std::function<std::int64_t()> jetzt;  // the session clock
  std::function<void(double)> schlaf;   // sleeps the worker
  int ziel_rate = TARGET_SR;
};

class MikrofonTon final : private spurbau::Spurbau {
 public:
  // Raises std::invalid_argument without opener or clock, or for a target
  // rate below 1. Starts nothing.
  MikrofonTon(AufTon auf_ton, Optionen optionen);
  // Stops and waits for the worker: nothing of this object outlives it.
  ~MikrofonTon() override;
  MikrofonTon(const MikrofonTon&) = delete;
  MikrofonTon& operator=(const MikrofonTon&) = delete;

  // Returns once the first stream is open. Raises LaeuftSchon, GehtNichtAuf
  // after `warte_s`, or the first opening's error; stops first.
  void start(double warte_s = 5.0);
  // From inside auf_ton it only asks the worker to end; otherwise waits
  // for it at most 5 s.
  void stop() noexcept { stoppe(); }

  using Spurbau::laeuft;
  std::string geraet_name() const;
  int rate() const { return rate_.load(); }
  const Zahlen& zahlen() const { return zahlen_; }
  // The last error of an opening or a run, or the one that ended the worker.
  using Spurbau::fehler;

 private:
  struct Roh {
    std::vector<float> block;
    double adc;
    std::int64_t ankunft;
  };

  std::int64_t jetzt() override { return opt_.jetzt(); }
  void schlafe(double sekunden) override { opt_.schlaf(sekunden); }
  std::exception_ptr oeffne() override;
  bool offen() const override { return rate_.load() != 0; }
  void strecke(std::int64_t anfang) override;
  void schliesse() noexcept override;
  void stille_geben(std::int64_t n) override;
  int ziel_rate() const override { return ziel_; }

  void rueckruf(std::span<const float> indata, int kanaele, double adc, unsigned status);
  void gib(std::span<const float> block);

  AufTon auf_ton_;
  Optionen opt_;
  int ziel_;
  Zahlen zahlen_;
  std::atomic<int> rate_{0};
  std::unique_ptr<Strom> strom_;  // the worker's only

  std::mutex roh_lock_;  // held for one push or one swap only
  std::deque<Roh> roh_;

  std::string geraet_name_;  // under the skeleton's `lage_`
};

}  // namespace quorvel::sitzung_mikrofon
