#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>

// What the PC plays, captured as 16 kHz mono float pieces in track order;
// the program's own sound is left out where the system can. This machine has
// no loopback capture of its own: without an installed backend (the
// simulated one) there is no PC audio and every start fails.
namespace quorvel::platform {

inline constexpr int DESKTOP_RATE = 16000;

using DesktopBlock = std::function<void(std::span<const float> block)>;

// One running capture; after `stop` returns no block arrives.
class PcTonMitschnitt {
 public:
  virtual ~PcTonMitschnitt() = default;
  virtual void stop() = 0;
};

inline constexpr double DESKTOP_WARTE_S = 3.0;

// The loopback facility. Opening waits up to `warte_s` for the output and
// raises with the reason when it cannot be captured.
class PcTon {
 public:
  virtual ~PcTon() = default;
  virtual std::unique_ptr<PcTonMitschnitt> oeffnen(DesktopBlock auf_ton, bool ohne_eigenen_ton, double warte_s) = 0;
};

// Null: none (the default here).
void setze_pc_ton(std::shared_ptr<PcTon> backend);
std::shared_ptr<PcTon> pc_ton();

class DesktopAudio {
 public:
  explicit DesktopAudio(DesktopBlock auf_ton, bool ohne_eigenen_ton = true);
  ~DesktopAudio();
  DesktopAudio(const DesktopAudio&) = delete;
  DesktopAudio& operator=(const DesktopAudio&) = delete;

  // Raises "laeuft schon" when started, "Desktop-Audio geht nicht auf"
  // without a loopback facility or when the output did not open within
  // `warte_s`, else the facility's own error.
  void start(double warte_s = DESKTOP_WARTE_S);
  void stop();

 private:
  DesktopBlock auf_ton_;
  bool ohne_eigenen_ton_;
  std::mutex sperre_;
  std::unique_ptr<PcTonMitschnitt> mitschnitt_;
};

}  // namespace quorvel::platform
