#include "dictation/audio/audio_system.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/logging.h"
#include "core/paths.h"
#include "platform/audio_simulated.h"

namespace quorvel::audio {
namespace {

// A test run's microphone: the simulated system with one device that hears
// the WAV file from the start of every recording, its blocks delivered at
// the real rate of a 16 kHz stream by a thread of its own, so the program
// records as long as a speaker would talk.
class Testmikrofon {
 public:
  explicit Testmikrofon(const std::string& wav) : system_(std::make_shared<platform::audio::SimulatedAudioSystem>()) {
    platform::audio::SimGeraet geraet;
    geraet.info = {"Testmikrofon", system_->host_api_hinzu("Testlauf"), 1, RATE};
    geraet.quelle = platform::audio::SimQuelle::aus_wav(wav);
    geraet.block_frames = BLOCK;
    system_->setze_standard(system_->geraet_hinzu(std::move(geraet)));
    pumpe_ = std::jthread([s = system_](std::stop_token halt) {
      const auto takt = std::chrono::microseconds(1'000'000LL * BLOCK / RATE);
      auto naechster = std::chrono::steady_clock::now();
      while (!halt.stop_requested()) {
        naechster += takt;
        std::this_thread::sleep_until(naechster);
        // A late wake-up delivers what fell due meanwhile.
        std::size_t faellig = 1;
        for (auto t = naechster + takt; t <= std::chrono::steady_clock::now(); t += takt) ++faellig;
        naechster += takt * static_cast<long>(faellig - 1);
        s->liefern(faellig);
      }
    });
  }
  std::shared_ptr<platform::audio::SimulatedAudioSystem> system() const { return system_; }

 private:
  static constexpr int RATE = 16000;
  static constexpr std::size_t BLOCK = 480;
  std::shared_ptr<platform::audio::SimulatedAudioSystem> system_;
  std::jthread pumpe_;
};

struct Stand {
  std::mutex mutex;
  bool gewaehlt = false;
  AudioWaehler waehler;
  std::shared_ptr<platform::audio::AudioSystem> system;
  std::string fehler;
};

Stand& stand() {
  static Stand s;
  return s;
}

// The one line that stands for the libraries' own probe messages, which the
// platform layer silences: what the scan found, or why there is no audio.
void scan_melden(const Stand& s) {
  auto& log = logging::get("audio");
  if (!s.system) {
    log.log(logging::Level::Warning, fmt::format("PortAudio startet nicht: {}", s.fehler));
    return;
  }
  std::vector<std::string> schnittstellen;
  for (const auto& api : s.system->host_apis()) schnittstellen.push_back(api.name);
  int eingaenge = 0;
  for (int i = 0, n = s.system->device_count(); i < n; ++i) {
    if (const auto d = s.system->device(i); d.ok() && d.value.max_input_channels > 0) ++eingaenge;
  }
  log.log(logging::Level::Info,
          fmt::format("PortAudio: {} Eingabegeraete ueber {}, {}", eingaenge,
                      schnittstellen.empty() ? std::string("keine Schnittstelle") : fmt::format("{}", fmt::join(schnittstellen, ", ")),
                      s.system->default_input() >= 0 ? "Standardeingang vorhanden" : "kein Standardeingang"));
}

// PortAudio is initialised on first use, not at program start, so a process
// that never records never touches the sound server.
void waehlen(Stand& s) {
  if (s.gewaehlt) return;
  if (s.waehler) {
    s.system = s.waehler(s.fehler);
    s.gewaehlt = true;
    return;
  }
  if (const auto wav = paths::testlauf_einstellung("QUORVEL_TEST_MIKROFON_WAV"); wav && !wav->empty()) {
    try {
      static Testmikrofon mikrofon(*wav);
      s.system = mikrofon.system();
    } catch (const std::exception& e) {
      s.fehler = e.what();
    }
    s.gewaehlt = true;
    return;
  }
  s.system = platform::audio::portaudio_system(&s.fehler);
  s.gewaehlt = true;
  scan_melden(s);
}

}  // namespace

std::shared_ptr<platform::audio::AudioSystem> audio_system() {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  waehlen(s);
  return s.system;
}

std::shared_ptr<platform::audio::AudioSystem> audio_system_aufgefrischt() {
  Stand& s = stand();
  std::shared_ptr<platform::audio::AudioSystem> system;
  bool eben_gewaehlt = false;
  {
    std::lock_guard lock(s.mutex);
    eben_gewaehlt = !s.gewaehlt;
    waehlen(s);
    system = s.system;
  }
  // Choosing initialised the library, which is its search for devices; a
  // second search right after it would find the same and, for PortAudio,
  // load every plugin of the sound configuration once more.
  if (system && !eben_gewaehlt) system->geraete_neu_lesen();
  return system;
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

void setze_audio_waehler(AudioWaehler waehler) {
  Stand& s = stand();
  std::lock_guard lock(s.mutex);
  s.waehler = std::move(waehler);
  s.system.reset();
  s.fehler.clear();
  s.gewaehlt = false;
}

}  // namespace quorvel::audio
