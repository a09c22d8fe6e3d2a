#include "dictation/audio/audio_system.h"

#include <mutex>

namespace quorvel::audio {
namespace {

struct Stand {
  std::mutex mutex;
  bool gewaehlt = false;
  std::shared_ptr<platform::audio::AudioSystem> system;
  std::string fehler;
};

Stand& stand() {
  static Stand s;
  return s;
}

// PortAudio is initialised on first use, not at program start, so a process
// that never records never touches the sound server.
void waehlen(Stand& s) {
  if (s.gewaehlt) return;
  s.system = platform::audio::portaudio_system(&s.fehler);
  s.gewaehlt = true;
}

}  // namespace

std::shared_ptr<platform::audio::AudioSystem> audio_system() {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  waehlen(s);
  return s.system;
}

std::string audio_system_fehler() {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  waehlen(s);
  return s.system ? std::string() : s.fehler;
}

void setze_audio_system(std::shared_ptr<platform::audio::AudioSystem> system, std::string fehler) {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  s.system = std::move(system);
  s.fehler = std::move(fehler);
  s.gewaehlt = true;
}

}  // namespace quorvel::audio
