#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_device.h"

// An in-process audio system for tests and machines without sound hardware.
// Devices hear a generator, a WAV file or a block script at whatever rate,
// block size and channel count a stream asks for; faults are switched on per
// device. Blocks flow only when the test pumps them (`liefern`), on the
// caller's thread or on a callback thread per stream, so every run delivers
// the same blocks in the same order.
namespace quorvel::platform::audio {

struct SimQuelle {
  enum class Art { Sinus, Nullen, Rauschen, StilleDannSprache, Wav };
  Art art = Art::Sinus;
  double frequenz = 440.0;
  double amplitude = 0.5;
  double stille_s = 0.5;     // StilleDannSprache: seconds of silence first
  unsigned seed = 1;         // Rauschen
  std::vector<float> wav;    // Wav: interleaved samples; silence after their end
  int wav_rate = 16000;
  int wav_kanaele = 1;

  // A 16-bit PCM or 32-bit float WAV file; throws std::runtime_error when the
  // file cannot be read or is no such WAV.
  static SimQuelle aus_wav(const std::filesystem::path& datei);
  // The sample a device hears at frame `k` of a stream running at `rate`.
  float probe(std::size_t k, int kanal, double rate) const;
};

// One step of a device's block script: `bloecke` blocks of a level, of a
// word token spoken at a level, or of a source from its beginning (a WAV).
struct SimSchritt {
  std::size_t bloecke = 1;          // 0 with a source: as many blocks as its WAV lasts
  double db = -300.0;               // peak level in dBFS; at or below -200 silence
  std::string wort;                 // set: this token is heard at `db`
  std::optional<SimQuelle> quelle;  // set: this source instead of a level

  static SimSchritt pegel(double db, std::size_t bloecke);
  static SimSchritt sprechen(std::string wort, double db, std::size_t bloecke);
  static SimSchritt aus(SimQuelle quelle, std::size_t bloecke = 0);

  // The tokens heard in a stretch of a device's audio, in order; a token
  // heard on without a break counts once. The coding lives in the signs of
  // samples of one magnitude, so any gain or soft limiting keeps it, and a
  // plain level never reads as a token. For fake recognisers.
  static std::vector<std::string> woerter(std::span<const float> audio);
  // The sample of frame `k` (counted from the step's start) of a token.
  static float wort_probe(const std::string& wort, double db, std::size_t k);
};

struct SimGeraet {
  DeviceInfo info;
  SimQuelle quelle;
  std::size_t block_frames = 480;
  int liefer_kanaele = 0;                          // 0: as many as the stream asked for
  double ist_rate = 0.0;                           // 0: the rate the stream asked for
  std::optional<std::string> oeffnen_scheitert;    // open fails with this text
  std::optional<std::string> starten_scheitert;    // start fails with this text
  std::optional<int> oeffnet_stattdessen;          // the driver opens this device instead
  std::size_t erste_bloecke_still = 0;             // pumps that deliver nothing at first
  std::vector<std::size_t> overflow_bloecke;       // block numbers (0-based) with an overflow
  std::optional<std::size_t> weg_nach_bloecken;    // device lost after this many blocks (fires `finished`)
  std::vector<double> oeffnen_scheitert_bei = {};  // open fails at these rates only
  // Set, each stream plays this script from its start in place of `quelle`,
  // then hears silence.
  std::vector<SimSchritt> skript = {};
  // Each started stream delivers its blocks, and its `finished`, on a thread
  // of its own, as a driver's callback thread does; `liefern` returns once
  // they are delivered, and stop and close wait for a callback under way.
  bool eigener_faden = false;
};

// One buffer the simulated output played.
struct SimWiedergabe {
  std::vector<float> ton;
  double rate = 0.0;
  bool abgebrochen = false;  // ended by the next playback while still running
  std::optional<int> geraet = std::nullopt;  // play_blocking: the output device it played on
};

class SimulatedAudioSystem final : public AudioSystem {
 public:
  SimulatedAudioSystem();
  ~SimulatedAudioSystem() override;

  int host_api_hinzu(const std::string& name);
  // Returns the new device's index; its host API's default input and the
  // system default stay as they are.
  int geraet_hinzu(SimGeraet geraet);
  // For changing a device's knobs between deliveries (not during one).
  SimGeraet& geraet(int index);
  void setze_standard(int device);
  void setze_standard_ausgabe(int device);
  void setze_hostapi_standard(int hostapi, int device);
  // Every query fails from now on (an unplugged driver).
  void setze_defekt(bool defekt);

  // Delivers up to `bloecke` blocks to every started stream, block by block
  // across the streams; returns the number of blocks delivered in all.
  std::size_t liefern(std::size_t bloecke = 1);
  // Every open call in order (failed ones included).
  std::vector<StreamParams> oeffnungen() const;
  int offene_streams() const;
  // How often a fresh device scan ran (it runs only while no stream is open).
  int neu_gelesen() const { return neu_gelesen_; }
  // Every buffer played, in order.
  std::vector<SimWiedergabe> wiedergaben() const;
  // The latest playback runs until this ends it (its sound is over).
  void wiedergabe_zu_ende();
  bool wiedergabe_laeuft() const;
  // Playing fails with this text from now on (none: plays again).
  void setze_ausgabe_scheitert(std::optional<std::string> text);

  std::vector<HostApiInfo> host_apis() override;
  int device_count() override;
  Result<DeviceInfo> device(int index) override;
  int default_input() override;
  Result<std::unique_ptr<InputStream>> open_input(const StreamParams& params,
                                                  BlockCallback callback) override;
  bool geraete_neu_lesen() override;
  Result<bool> play(std::span<const float> samples, double sample_rate) override;
  int default_output() override;
  Result<bool> play_blocking(std::span<const float> samples, int sample_rate, std::optional<int> device) override;
  Result<std::unique_ptr<OutputStream>> open_output(double sample_rate, int channels,
                                                    OutputCallback callback) override;
  // One buffer of `frames` from the first started output, filled by its
  // callback on the caller's thread; none when no output runs.
  std::optional<std::vector<float>> ausgabe_ziehen(std::size_t frames);
  int offene_ausgaben() const;

  struct Kern;

 private:
  std::shared_ptr<Kern> kern_;
  std::atomic<int> neu_gelesen_{0};
};

}  // namespace quorvel::platform::audio
