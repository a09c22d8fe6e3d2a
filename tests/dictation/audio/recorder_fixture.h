#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logging.h"
#include "dictation/audio/audio_recorder.h"
#include "sim_fixture.h"

namespace quorvel::audio {

// Reaches the recorder's internals that the tests drive directly.
struct RecorderTestzugang {
  static void callback(AudioRecorder& r, const std::vector<float>& block,
                       platform::audio::StatusFlags s = {}, int kanaele = 1) {
    r._callback(block.data(), block.size() / static_cast<std::size_t>(kanaele), kanaele, s);
  }
  static void einmal(AudioRecorder& r, bool final = false, bool sync = true) {
    r._archiv_einmal(final, sync);
  }
  static std::size_t frames_im_speicher(AudioRecorder& r) {
    r._abholen();
    std::lock_guard l(r._lock);
    return r._frames.size();
  }
  static std::int64_t pending(AudioRecorder& r) { return r._archiv_pending.load(); }
  static std::shared_ptr<TonSpeicher> roh(AudioRecorder& r) { return r.archiv_roh(); }
  static std::shared_ptr<TonSpeicher> fertig(AudioRecorder& r) { return r.archiv_fertig(); }
  static bool hat_archiv_pfad(AudioRecorder& r) { return r._archiv_pfad.has_value(); }
  static bool hat_stream(AudioRecorder& r) { return r._stream != nullptr; }
};

namespace testing {

// Collects the log lines of the channel "audio".
class LogFang : public logging::Handler {
 public:
  static std::shared_ptr<LogFang> an() {
    auto h = std::make_shared<LogFang>();
    logging::get("audio").add_handler(h);
    return h;
  }
  ~LogFang() override = default;
  void ab() { logging::get("audio").remove_handler(shared_from_this_()); }
  std::vector<std::string> zeilen() {
    std::lock_guard l(m_);
    return zeilen_;
  }
  int zaehle(const std::string& teil) {
    int n = 0;
    for (const auto& z : zeilen()) n += z.find(teil) != std::string::npos ? 1 : 0;
    return n;
  }

 protected:
  void emit(const logging::Record& r) override {
    std::lock_guard l(m_);
    zeilen_.push_back(r.message);
  }

 private:
  std::shared_ptr<LogFang> shared_from_this_() {
    for (const auto& h : logging::get("audio").handlers()) {
      if (h.get() == this) return std::static_pointer_cast<LogFang>(h);
    }
    return nullptr;
  }
  std::mutex m_;
  std::vector<std::string> zeilen_;
};

// A simulated MME and WASAPI world with one microphone on each and an
// injected clock.
class RecorderWelt {
 public:
  RecorderWelt() {
    mme = sim.sys->host_api_hinzu("MME");
    wasapi = sim.sys->host_api_hinzu("Windows WASAPI");
    mikro_mme = sim.geraet(mme, "Mikrofon (USB)", 1, 44100.0);
    mikro_wasapi = sim.geraet(wasapi, "Mikrofon (USB)", 1, 48000.0);
    headset = sim.geraet(wasapi, "Headset", 1, 16000.0);
    sim.sys->setze_standard(mikro_mme);
    sim.sys->setze_hostapi_standard(wasapi, mikro_wasapi);
    umgebung.uhr = [this] { return uhr.load(); };
    umgebung.archiv_takt_s = 3600.0;  // passes are driven by the tests
    umgebung.abhol_takt_s = 3600.0;   // blocks move when a reader asks
  }
  platform::audio::SimGeraet& geraet(int i) { return sim.sys->geraet(i); }

  SimAudio sim;
  int mme = 0, wasapi = 0, mikro_mme = 0, mikro_wasapi = 0, headset = 0;
  std::atomic<double> uhr{1000.0};
  RecorderUmgebung umgebung;
};

}  // namespace testing
}  // namespace quorvel::audio
