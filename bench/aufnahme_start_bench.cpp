// From the push-to-talk press to a running recorder, against opening and
// starting the bare recorder on the same simulated device in the same run:
// the ratio is what the recording start adds (choice, backup on disk,
// target window, guards). Data folders are a temporary tree.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "daten_ordner.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/zeitgeber.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/audio_system.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/audio_simulated.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

class Geladen final : public recogniser::Recogniser {
 public:
  std::string kind() const override { return "Geladen"; }
  bool loaded() const override { return true; }
  void ensure_loaded() override {}
  std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                const recogniser::Aufruf&) override {
    return {"", std::nullopt};
  }
  void stop() override {}
};

// Set before anything asks for a folder; the run counts as a measurement
// run, which leaves the machine's clipboard and restart records alone.
struct Ordner : quorvel::bench::DatenOrdner {
  Ordner() : DatenOrdner("aufnahme-bench") { ::setenv("QUORVEL_SCHREIBSPERRE", "1", 1); }
} const ORDNER;

struct Welt {
  Welt() {
    platform::audio::SimGeraet g;
    g.info = {"Mikrofon (USB)", sys->host_api_hinzu("MME"), 1, 48000.0};
    geraet = sys->geraet_hinzu(g);
    sys->setze_standard(geraet);
    audio::setze_audio_system(sys);
  }
  ~Welt() { audio::setze_audio_system(nullptr, "bench beendet"); }
  std::shared_ptr<platform::audio::SimulatedAudioSystem> sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
  int geraet = 0;
};

QApplication& app() {
  static int argc = 1;
  static char name[] = "aufnahme_start_bench";
  static char* argv[] = {name, nullptr};
  static QApplication instanz(argc, argv);
  return instanz;
}

void BM_RecorderOeffnenUndStarten(benchmark::State& state) {
  Welt welt;
  for (auto _ : state) {
    audio::AudioRecorder rec(welt.geraet);
    rec.start();
    benchmark::DoNotOptimize(rec.recording.load());
    state.PauseTiming();
    rec.schliessen();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecorderOeffnenUndStarten)->Unit(benchmark::kMicrosecond);

void BM_DruckBisAufnahme(benchmark::State& state) {
  Welt welt;
  auto b = controller::programm_bausteine();
  auto uhr = std::make_shared<platform::VirtualClock>();
  b.zeitgeber = [uhr](QObject&) { return verdrahtung::uhr_zeitgeber(uhr); };
  b.verwaltung.build_engine = [](const config::Quelle&) { return std::make_unique<Geladen>(); };
  b.hotkeys = [](const std::string& ptt, const std::string& toggle) {
    return std::make_unique<hotkeys::GlobalHotkeys>(ptt, toggle, hotkeys::Umgebung{});
  };
  auto cfg = std::make_unique<config::Config>();
  cfg->set("input_device", welt.geraet);
  cfg->set("aufnahme_limit_minuten", 10);
  controller::Controller c(app(), std::move(cfg), b);
  c.mark_ui_ready();
  for (auto _ : state) {
    c.on_ptt_pressed();
    benchmark::DoNotOptimize(c.recorder());
    state.PauseTiming();
    if (auto rec = c.recorder()) {
      rec->sicherung_abschliessen();
      rec->schliessen();
    }
    c.set_recorder(nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DruckBisAufnahme)->Unit(benchmark::kMicrosecond);

}  // namespace
