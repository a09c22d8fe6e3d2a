#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "sessions/audio/desktop_audio/quelle.h"
#include "sessions/audio/spurbau/spurbau.h"

// What the PC plays as one gap-free track from second zero, in real time,
// as long as the session: loopback packets placed on the device clock,
// decoded, folded and converted, handed to the owner block by block on a
// capture thread of its own. It follows the default output and survives its
// loss; the time without an output is silence in the track.
namespace quorvel::platform {
class Clock;
}

namespace quorvel::desktop_audio {

inline constexpr double TAKT_S = 0.02;
inline constexpr double NEUVERSUCH_S = 0.5;
inline constexpr double STANDARD_PRUEFEN_S = 1.0;
inline constexpr int STILLE_STUECK_S = 10;

// Mono: frames; stereo: frames × 2 interleaved. Never empty.
using AufTon = std::function<void(std::span<const float> block)>;

class LaeuftSchon : public std::logic_error {
 public:
  LaeuftSchon() : std::logic_error("laeuft schon") {}
};
class GehtNichtAuf : public std::runtime_error {
 public:
  GehtNichtAuf() : std::runtime_error("Desktop-Audio geht nicht auf") {}
};

struct Zahlen {
  std::atomic<std::int64_t> pakete{0}, quelle{0}, ausgabe{0}, luecken{0}, stille{0}, spruenge{0},
      geraetewechsel{0}, fehlversuche{0};
};

struct Optionen {
  std::string geraet_id;
  std::optional<std::int64_t> anfang;
  std::shared_ptr<Quelle> quelle;  // null: the platform's loopback source
  std::shared_ptr<quorvel::platform::Clock> uhr;  // null: the machine's
  int rate = 16000;
  bool stereo = false;
  bool ohne_eigenen_ton = false;
  std::optional<std::uint32_t> nur_pid;
};

// The platform's loopback source for these wishes; installed by the backend.
using QuellenFabrik = std::function<std::shared_ptr<Quelle>(bool ohne_eigenen_ton, std::optional<std::uint32_t> nur_pid)>;
void setze_quellen_fabrik(QuellenFabrik fabrik);

class DesktopAudio final : private spurbau::Spurbau {
 public:
  DesktopAudio(AufTon auf_ton, Optionen optionen = {});
  ~DesktopAudio() override;
  DesktopAudio(const DesktopAudio&) = delete;
  DesktopAudio& operator=(const DesktopAudio&) = delete;

  // Starts the capture thread and waits for the first output. Raises
  // LaeuftSchon, GehtNichtAuf, or the first opening's error.
  void start(double warte_s = 3.0);
  // Bounds only the caller's wait (5 s); after the thread has ended no
  // block comes. From inside auf_ton it only asks the thread to end.
  void stop() noexcept { stoppe(); }

  using Spurbau::laeuft;
  std::string rueckfall() const;
  bool eigener_ton_ausgeschlossen() const;
  std::optional<desktop_audio_daza::QuellFormat> format() const;
  std::string geraet_name() const;
  const Zahlen& zahlen() const { return zahlen_; }

 private:
  void anfangen() override;
  std::int64_t jetzt() override;
  void schlafe(double sekunden) override;
  std::exception_ptr oeffne() override;
  bool offen() const override;
  void strecke(std::int64_t anfang) override;
  void schliesse() noexcept override;
  void stille_geben(std::int64_t n) override;
  void aufhoeren() noexcept override;
  int ziel_rate() const override { return opt_.rate; }

  void heraus(spurbau::Wandler& wandler, std::span<const float> block, bool final);
  void reiche(std::span<const float> block);
  std::vector<float> leer(std::int64_t n) const;

  AufTon auf_ton_;
  Optionen opt_;
  std::shared_ptr<quorvel::platform::Clock> uhr_;
  Zahlen zahlen_;
  std::unique_ptr<Mitschnitt> m_;  // the worker's only

  // Under the skeleton's `lage_`.
  std::optional<desktop_audio_daza::QuellFormat> format_;
  std::string geraet_name_;
};

}  // namespace quorvel::desktop_audio
