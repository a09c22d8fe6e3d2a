#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_proben.h"

// The calibration's only operations on audio hardware: one calibration run
// and one speech sample on the microphone, and playing a recording back.
// The microphone comes through an injected stream factory, the loudspeaker
// through an injected output path; both block the calling thread until
// their recording is complete.
namespace quorvel::einmessung {

struct StromAnfrage {
  int samplerate = 16000;
  std::optional<int> device;
  int channels = 1;
  const char* dtype = "float32";
  int blocksize = 1024;
};

// A blocking input stream.
class LeseStrom {
 public:
  virtual ~LeseStrom() = default;
  virtual void start() = 0;
  // Waits for `frames` frames (channels interleaved); raises when none came.
  virtual std::vector<float> read(int frames) = 0;
  virtual void stop() = 0;
  virtual void close() = 0;
};

using StromFabrik = std::function<std::unique_ptr<LeseStrom>(const StromAnfrage&)>;
using Ausgabe = std::function<void(std::span<const float>, int samplerate)>;

// Opens the chosen device's WASAPI twin first (one warning when it refuses),
// else exactly the chosen device. A read that delivers nothing for twice the
// recording's length fails like any read.
StromFabrik wasapi_stream_fabrik(double laenge_s = DAUER_S);

// A recording bounded by its sample count, never by a clock.
class Aufnahme {
 public:
  explicit Aufnahme(double samplerate = 16000, double dauer_s = PROBE_DAUER_S);
  void block(std::span<const float> daten, int kanaele = 1);
  bool fertig() const { return _n >= _soll; }
  double fortschritt() const;
  std::vector<float> audio() const;

  int samplerate;
  double dauer_s;
  double pegel = 0.0;

 private:
  long long _soll;
  long long _n = 0;
  std::vector<std::vector<float>> _teile;
};

Ergebnis messe_live(std::optional<int> geraet = std::nullopt, int samplerate = 16000, int block = 1024,
                    const std::function<void(const Einmessung&)>& auf_fortschritt = {}, StromFabrik fabrik = {});

struct ProbeOptionen {
  double dauer_s = PROBE_DAUER_S;
  std::function<void(double fortschritt, double pegel)> auf_takt;
  StromFabrik fabrik;
};
std::pair<std::vector<float>, Sprechprobe> nimm_probe(std::optional<int> geraet = std::nullopt, int samplerate = 16000,
                                                      int block = 1024, const ProbeOptionen& o = {});

// False for no samples, a rate below 1 Hz or not finite, and when the output
// path fails. Without an output path, the current audio system plays the
// samples on the default output device, in the background, ending a
// playback still running.
bool spiele_ab(std::span<const float> samples, double samplerate = 16000, const Ausgabe& ausgabe = {});

}  // namespace quorvel::einmessung
