#pragma once

#include <memory>

#include "dictation/audio/audio_system.h"
#include "platform/audio_simulated.h"

// A simulated audio system installed for the module while a test runs.
namespace quorvel::audio::testing {

class SimAudio {
 public:
  SimAudio() : sys(std::make_shared<platform::audio::SimulatedAudioSystem>()) {
    setze_audio_system(sys);
  }
  ~SimAudio() { setze_audio_system(nullptr, "kein Audio im Test"); }

  int geraet(int hostapi, const std::string& name, int kanaele = 1, double rate = 48000.0) {
    platform::audio::SimGeraet g;
    g.info = {name, hostapi, kanaele, rate};
    return sys->geraet_hinzu(g);
  }

  std::shared_ptr<platform::audio::SimulatedAudioSystem> sys;
};

}  // namespace quorvel::audio::testing
