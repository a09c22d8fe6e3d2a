#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <vector>

#include "sessions/audio/sitzung_spieler/wav_lesen.h"

// Plays one stored session file with pause, resume, seeking and an end
// notice, reading small pieces straight from the file as the output asks
// for them. Mixed files play as they are; two-track files (own microphone
// left, desktop right) are added onto both ears.
namespace quorvel::platform::audio {
class AudioSystem;
}

namespace quorvel::sitzung_spieler {

// The output's buffer: `rahmen` frames × 2 float32, filled on its thread.
using Fuellen = std::function<void(float* ziel, std::size_t rahmen)>;

class AusgabeStrom {
 public:
  virtual ~AusgabeStrom() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void close() = 0;
};

// Opens (does not start) a stereo float output at `rate` that calls `fuelle`.
using AusgabeFabrik = std::function<std::unique_ptr<AusgabeStrom>(int rate, Fuellen fuelle)>;

struct SpielerOptionen {
  // Called on the output's thread when the end is reached: only post.
  std::function<void()> auf_ende;
  // Null: the default output device of this machine.
  AusgabeFabrik ausgabe;
  bool gemischt = false;
  // Test seam: opens the file in place of a plain file stream.
  std::function<std::unique_ptr<std::istream>(const std::filesystem::path&)> oeffnen;
};

class Spieler {
 public:
  // Raises KeineTondatei (and the header reader's errors) or the file
  // system's error; opens no audio device.
  explicit Spieler(std::filesystem::path pfad, SpielerOptionen optionen = {});
  ~Spieler();
  Spieler(const Spieler&) = delete;
  Spieler& operator=(const Spieler&) = delete;

  // Replaced before start().
  void setze_auf_ende(std::function<void()> auf_ende) { auf_ende_ = std::move(auf_ende); }

  void start();
  void pause() { pause_ = true; }
  void weiter();
  void springe(double anteil);
  void stop();

  // The next n frames, left and right interleaved, silence-filled.
  std::vector<float> lies_stereo(std::size_t n);
  // The same as one track (left and right averaged).
  std::vector<float> lies(std::size_t n);
  // The output's callback: never raises; a read error gives a silent buffer.
  void _fuelle(float* ziel, std::size_t rahmen) noexcept;

  double dauer_s() const;
  double anteil() const;
  bool pausiert() const { return pause_; }
  bool zu_ende() const { return zu_ende_; }
  const TonKopf& kopf() const { return kopf_; }
  const std::filesystem::path& pfad() const { return pfad_; }

 private:
  std::filesystem::path pfad_;
  bool gemischt_;
  std::unique_ptr<std::istream> datei_;
  TonKopf kopf_;
  AusgabeFabrik ausgabe_;
  std::function<void()> auf_ende_;
  std::mutex schloss_;  // ort_, zu_ende_, datei_
  std::atomic<std::int64_t> ort_{0};
  std::atomic<bool> pause_{false};
  std::atomic<bool> zu_ende_{false};
  bool kurz_ = false;  // under schloss_
  std::mutex strom_lock_;  // start and stop may overlap on two threads
  std::unique_ptr<AusgabeStrom> strom_;
};

// The player for a list entry: the user file when it is a WAV (any case of
// the ending) or there is no recognition file, else the recognition file,
// its tracks on both ears.
std::unique_ptr<Spieler> fuer_aufnahme(const std::filesystem::path& datei, const std::filesystem::path& erkennung = {},
                                       bool gemischt = false, SpielerOptionen optionen = {});

// The machine's default output through the platform's audio system; the
// audio library is first touched when the factory is first called.
AusgabeFabrik ausgabe_echt();
// The default output of the given audio system.
AusgabeFabrik ausgabe_ueber(std::shared_ptr<platform::audio::AudioSystem> system);

}  // namespace quorvel::sitzung_spieler
