// The one-shot road's own time: from the start of the dictation run to the
// last character in the simulated field, against a direct request of the
// same 5 s of audio to the same whisper-server, alternated in one run. The
// difference is what the road adds (goal: at most 50 ms); a retry of the
// loop guard counts as engine time, the waiting bar stays at its default.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "controller_am_server.h"
#include "data_folders.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace {

using namespace quorvel;
using namespace quorvel::bench_server;

std::vector<float> stimme(double sekunden) {
  std::vector<float> ton(static_cast<std::size_t>(sekunden * 16000));
  for (std::size_t i = 0; i < ton.size(); ++i) ton[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / 16000.0));
  return ton;
}

void BM_EinmalwegGegenDirekteAnfrage(benchmark::State& state) {
  if (server_fehlt(state)) return;
  Ordner ordner{"quorvel-einmalweg-bench"};
  auto& app = anwendung();
  auto desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  const auto fenster = desk->add_window({.pid = 0, .parent = 0, .class_name = "Notiz", .style = 0, .password_char = 0,
                                         .visible = true, .iconic = false, .takes_text = false,
                                         .pump = platform::sim::Pump::answers, .slow_by = {}, .text = {}});
  const auto feld = desk->add_window({.pid = 0, .parent = fenster, .class_name = "Edit",
                                      .style = platform::ES_MULTILINE, .password_char = 0, .visible = true,
                                      .iconic = false, .takes_text = true, .pump = platform::sim::Pump::answers,
                                      .slow_by = {}, .text = {}});
  desk->user_activates(fenster);
  desk->set_focus_child(fenster, feld);

  auto b = bausteine(std::make_shared<platform::VirtualClock>());
  b.legal_guard = [] { return true; };
  b.absturz.lauf_beenden = [](const std::filesystem::path&) {};
  auto cfg = std::make_unique<config::Config>();
  cfg->set("ausgabeweg", "tippen");
  auto c = std::make_unique<controller::Controller>(app, std::move(cfg), b);
  const auto engine = c->engine();
  auto ton = std::make_shared<audio::TakeTon>();
  ton->ton = stimme(5.0);
  engine->ensure_loaded();

  double weg_ms = 0.0, direkt_ms = 0.0;
  int runden = 0;
  for (auto _ : state) {
    desk->set_text(feld, "");
    c->_aufnahme_besitz_einfrieren();
    c->_preview_recording_bind();
    c->_diktatlauf_beginnen();
    const auto a = Uhr::now();
    c->_transcribe_and_insert(ton, 5.0, {});
    const auto m = Uhr::now();
    benchmark::DoNotOptimize(engine->transcribe(ton->ton, {.language = "de", .initial_prompt = std::nullopt,
                                                            .vad = true, .beam_size = 5, .temperature = 0.0,
                                                            .audio_ctx = std::nullopt}));
    const auto e = Uhr::now();
    const double weg = std::chrono::duration<double, std::milli>(m - a).count();
    const double direkt = std::chrono::duration<double, std::milli>(e - m).count();
    state.SetIterationTime(weg / 1000.0);
    weg_ms += weg;
    direkt_ms += direkt;
    ++runden;
  }
  mittel_zaehler(state, "weg_ms", weg_ms, "direkt_ms", direkt_ms, runden);
  state.counters["ziel_zusatz_ms"] = 50;
  engine->stop();
  c.reset();
}
BENCHMARK(BM_EinmalwegGegenDirekteAnfrage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
