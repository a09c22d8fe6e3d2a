// The whisper server engine against the same whisper-server asked directly:
// request to answer for the same audio and model (our overhead should stay
// within a few per cent), and engine start to ready. Uses the servers that
// tools/build-engines.sh builds and the random-weight test model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "dictation/engines/dienste.h"
#include "core/http_client.h"
#include "dictation/engines/wav.h"
#include "dictation/engines/whispercpp/engine.h"
#include "platform/tcp.h"

namespace {

namespace fs = std::filesystem;
using quorvel::whispercpp::WhisperCppEngine;

const fs::path SERVER = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1/bin/whisper-server";
const fs::path MODELL = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin";

std::vector<float> ton(double sekunden) {
  std::vector<float> a(static_cast<std::size_t>(sekunden * 16000));
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(0.3 * std::sin(0.17 * static_cast<double>(i)));
  return a;
}

std::unique_ptr<WhisperCppEngine> engine() {
  static const fs::path app = [] {
    auto p = fs::temp_directory_path() / "quorvel-engines-bench";
    fs::create_directories(p);
    quorvel::engines::set_appdata_dir([p] { return p; });
    return p;
  }();
  quorvel::whispercpp::Optionen o;
  o.exe = SERVER.string();
  o.model = MODELL.string();
  o.port = quorvel::platform::free_loopback_port().value;
  o.threads = 2;
  return std::make_unique<WhisperCppEngine>(o);
}

bool bereit(benchmark::State& state) {
  if (fs::exists(SERVER) && fs::exists(MODELL)) return true;
  state.SkipWithError("no whisper-server or test model: run tools/build-engines.sh and build the tests");
  return false;
}

void BM_AnfrageUeberEngine(benchmark::State& state) {
  if (!bereit(state)) return;
  auto e = engine();
  auto audio = ton(2.0);
  e->ensure_loaded();
  for (auto _ : state) benchmark::DoNotOptimize(e->transcribe(audio));
  e->stop();
}
BENCHMARK(BM_AnfrageUeberEngine)->Unit(benchmark::kMillisecond);

void BM_AnfrageDirekt(benchmark::State& state) {
  if (!bereit(state)) return;
  auto e = engine();
  auto audio = ton(2.0);
  e->ensure_loaded();
  const std::string wav = quorvel::engines::to_wav_bytes(audio);
  const std::vector<std::pair<std::string, std::string>> felder{
      {"response_format", "verbose_json"}, {"no_language_probabilities", "true"}, {"language", "de"},
      {"temperature", "0.00"},          {"beam_size", "5"},                    {"split_on_word", "true"},
      {"entropy_thold", "2.40"},        {"temperature_inc", "0.20"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorvel::http::post_formular(e->inference_url(), felder, {"file", "audio.wav", "audio/wav", wav}, 120));
  }
  e->stop();
}
BENCHMARK(BM_AnfrageDirekt)->Unit(benchmark::kMillisecond);

void BM_StartBisBereit(benchmark::State& state) {
  if (!bereit(state)) return;
  for (auto _ : state) {
    auto e = engine();
    e->ensure_loaded();
    state.PauseTiming();
    e->stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartBisBereit)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
