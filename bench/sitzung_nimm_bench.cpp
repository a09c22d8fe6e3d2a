// What a session's source thread pays to hand a 10 ms block to its track
// while the backup thread moves the track to disk with fdatasync, against
// a push onto a vector behind a mutex nobody else takes, in the same run.
// The figures are the 50th and 99th percentile and the worst call in
// microseconds: the source never waits for the disk, so the track's p99
// should stay near the plain push's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sessions/roh_lager.h"
#include "sessions/sitzung/spur.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using Uhr = std::chrono::steady_clock;

constexpr std::size_t BLOCK = 480;  // 10 ms at 48 kHz
constexpr int BLOECKE = 3000;       // 30 s of audio per round
// Blocks come a hundred times faster than a microphone sends them, so a
// round of 30 s of audio meets fifteen backup passes in a third of a second.
constexpr auto TAKT = std::chrono::microseconds(100);

struct Ordner {
  fs::path pfad = fs::temp_directory_path() / ("quorvel-nimm-bench-" + std::to_string(::getpid()));
  Ordner() { fs::create_directories(pfad); }
  ~Ordner() {
    std::error_code ec;
    fs::remove_all(pfad, ec);
  }
};

void zahlen(benchmark::State& state, std::vector<double>& us) {
  std::sort(us.begin(), us.end());
  auto rang = [&](double q) { return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))]; };
  state.counters["p50_us"] = rang(0.50);
  state.counters["p99_us"] = rang(0.99);
  state.counters["max_us"] = us.back();
}

void BM_TrackTakeDuringBackupPass(benchmark::State& state) {
  Ordner o;
  const std::vector<float> block(BLOCK, 0.25f);
  std::vector<double> us;
  int runde = 0;
  std::int64_t passe = 0;
  for (auto _ : state) {
    roh_lager::RohLager lager(o.pfad / ("spur-" + std::to_string(runde++)), "konto", {sitzung::RATE, true});
    sitzung::Spur spur(sitzung::SPUR_MIKRO, [&lager](std::span<const float> b) { lager.append(b); });
    std::atomic<bool> halt{false};
    // The backup thread as the session runs it, only without its pauses:
    // a pass whenever two seconds are pending, each ending in fdatasync.
    std::thread sicherung([&] {
      while (!halt.load()) {
        if (spur.ausstehend() >= static_cast<std::int64_t>(sitzung::STUECK_S * sitzung::RATE)) {
          spur.sichere();
          ++passe;
        } else {
          std::this_thread::yield();
        }
      }
    });
    const auto anfang = Uhr::now();
    for (int i = 0; i < BLOECKE; ++i) {
      while (Uhr::now() < anfang + i * TAKT) std::this_thread::yield();
      const auto t = Uhr::now();
      spur.nimm(block);
      us.push_back(std::chrono::duration<double, std::micro>(Uhr::now() - t).count());
    }
    halt = true;
    sicherung.join();
    spur.sichere(true);
    lager.close();
  }
  zahlen(state, us);
  state.counters["passes"] = static_cast<double>(passe);
}
BENCHMARK(BM_TrackTakeDuringBackupPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_UncontendedMutexPush(benchmark::State& state) {
  const std::vector<float> block(BLOCK, 0.25f);
  std::vector<double> us;
  for (auto _ : state) {
    std::mutex m;
    std::vector<std::vector<float>> teile;
    const auto anfang = Uhr::now();
    for (int i = 0; i < BLOECKE; ++i) {
      while (Uhr::now() < anfang + i * TAKT) std::this_thread::yield();
      const auto t = Uhr::now();
      {
        std::lock_guard l(m);
        teile.emplace_back(block.begin(), block.end());
      }
      us.push_back(std::chrono::duration<double, std::micro>(Uhr::now() - t).count());
    }
    benchmark::DoNotOptimize(teile.data());
  }
  zahlen(state, us);
}
BENCHMARK(BM_UncontendedMutexPush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
