// Real-time factor and peak memory of the two in-process engines on the
// same 30 s of audio, with the random-weight test models and 4 threads, side
// by side with whisper-cli on the same ggml model and audio. The models are
// meaningless: the figures show what the plumbing costs, not accuracy.
//
// Peak memory is measured per engine in a child run of this program
// (`--eine-runde <engine>`: load and one pass), so the engines do not share
// one process's high-water mark.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dictation/engines/cpu_engine/transcriber.h"
#include "dictation/engines/parakeet/engine.h"
#include "dictation/engines/wav.h"
#include "spitzenspeicher.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvel::parakeet::ParakeetEngine;
using quorvel::transcriber::WhisperEngine;

constexpr double kSekunden = 30.0;
constexpr int kThreads = 4;
const fs::path kModelle = QUORVEL_TEST_MODELS;
const fs::path kWhisperCli = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1/bin/whisper-cli";
std::string selbst;

// Speech-like: noise bursts of syllable length with short pauses between.
std::vector<float> dreissig_sekunden() {
  std::mt19937 zufall(11);
  std::normal_distribution<float> n(0.0f, 0.15f);
  std::vector<float> ton(static_cast<std::size_t>(kSekunden * 16000));
  for (std::size_t i = 0; i < ton.size(); ++i) {
    bool pause = (i / 4000) % 5 == 4;
    ton[i] = pause ? 0.0f : n(zufall) * static_cast<float>(std::sin(3.14159 * (i % 4000) / 4000.0));
  }
  return ton;
}

std::unique_ptr<quorvel::recogniser::Recogniser> baue(const std::string& art) {
  if (art == "cpu") {
    return std::make_unique<WhisperEngine>(quorvel::transcriber::WhisperArgs{
        .model = (kModelle / "ggml-tiny-random.bin").string(), .cpu_threads = kThreads, .beam_size = 5});
  }
  return std::make_unique<ParakeetEngine>(
      quorvel::parakeet::ParakeetArgs{.modell_dir = (kModelle / "parakeet-tiny").string(), .cpu_threads = kThreads});
}

quorvel::recogniser::Aufruf deutsch() {
  quorvel::recogniser::Aufruf a;
  a.language = "de";
  return a;
}

// Runs a program to its end; its peak resident set in MB (sampled every few
// milliseconds, so the last instant before exit may be missed), or -1.
double spitze_mb(std::vector<std::string> argv) {
  std::vector<char*> zeiger;
  for (auto& a : argv) zeiger.push_back(a.data());
  zeiger.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int fehler = posix_spawn(&pid, zeiger[0], &aktionen, nullptr, zeiger.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  if (fehler != 0) {
    return -1;
  }
  double spitze = 0.0;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    spitze = std::max(spitze, quorvel::bench::spitze_mb(pid));
    usleep(2000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? spitze : -1;
}

void engine_rtf(benchmark::State& state, const std::string& art) {
  auto engine = baue(art);
  auto ton = dreissig_sekunden();
  engine->ensure_loaded();
  double gerechnet = 0.0;
  for (auto _ : state) {
    auto vorher = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(engine->transcribe(ton, deutsch()));
    gerechnet += std::chrono::duration<double>(std::chrono::steady_clock::now() - vorher).count();
  }
  state.counters["rtf"] = gerechnet / (static_cast<double>(state.iterations()) * kSekunden);
  state.counters["peak_mb"] = spitze_mb({selbst, "--eine-runde", art});
}

void BM_CpuEngine(benchmark::State& state) { engine_rtf(state, "cpu"); }
void BM_ParakeetEngine(benchmark::State& state) { engine_rtf(state, "parakeet"); }

// whisper-cli loads the model on every run; on the tiny model that is a
// small part of the time.
void BM_WhisperCli(benchmark::State& state) {
  if (!fs::exists(kWhisperCli)) {
    state.SkipWithError("whisper-cli missing: run tools/build-engines.sh");
    return;
  }
  auto wav = fs::temp_directory_path() / "quorvel-bench-30s.wav";
  std::ofstream(wav, std::ios::binary) << quorvel::engines::to_wav_bytes(dreissig_sekunden());
  std::vector<std::string> argv{kWhisperCli.string(), "-m", (kModelle / "ggml-tiny-random.bin").string(),
                                "-f", wav.string(), "-t", std::to_string(kThreads), "-l", "de", "-bs", "5", "-np"};
  double gerechnet = 0.0, spitze = 0.0;
  for (auto _ : state) {
    auto vorher = std::chrono::steady_clock::now();
    spitze = std::max(spitze, spitze_mb(argv));
    gerechnet += std::chrono::duration<double>(std::chrono::steady_clock::now() - vorher).count();
  }
  state.counters["rtf"] = gerechnet / (static_cast<double>(state.iterations()) * kSekunden);
  state.counters["peak_mb"] = spitze;
  fs::remove(wav);
}

BENCHMARK(BM_CpuEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParakeetEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WhisperCli)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  selbst = fs::canonical("/proc/self/exe").string();
  if (argc == 3 && std::string(argv[1]) == "--eine-runde") {
    auto engine = baue(argv[2]);
    engine->transcribe(dreissig_sekunden(), deutsch());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
