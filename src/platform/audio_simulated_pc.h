#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_simulated.h"
#include "platform/desktop_audio.h"

// What the simulated PC plays (a generator or a WAV, as for the simulated
// devices), captured by every open loopback. Blocks flow only when the test
// pumps them (`liefern`), on the caller's thread, so runs are reproducible.
namespace quorvel::platform::audio {

class SimPcTon final : public PcTon {
 public:
  SimPcTon();

  SimQuelle quelle;
  std::size_t block_frames = 480;
  std::optional<std::string> oeffnen_scheitert;  // opening fails with this text

  // Delivers up to `bloecke` blocks of the playing track to every open
  // capture; returns the number of blocks delivered in all.
  std::size_t liefern(std::size_t bloecke = 1);
  int offene() const;
  // Whether the captures opened so far asked to leave the own sound out,
  // and how long each was willing to wait for the output.
  std::vector<bool> ohne_eigenen() const;
  std::vector<double> wartezeiten() const;

  std::unique_ptr<PcTonMitschnitt> oeffnen(DesktopBlock auf_ton, bool ohne_eigenen_ton, double warte_s) override;

  struct Kern;

 private:
  std::shared_ptr<Kern> kern_;
};

}  // namespace quorvel::platform::audio
