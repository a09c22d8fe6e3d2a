// The guardian: from the program's SIGKILL to its streams' restored levels,
// against a plain child's SIGKILL to its parent's pidfd wake-up, in the same
// run; and the guardian's resident memory while it waits, against a
// sleeping /bin/sleep. On a PulseAudio of the bench's own; skipped with the
// reason where none can be started. And the real program's guardian, which
// the start program runs without the toolkit: its resident memory while it
// waits, against the same /bin/sleep, with no sound server needed.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/ducking/waechter.h"
#include "platform/child_process.h"
#include "ton_server.h"

namespace {

using quorvel::testing::TonServer;
using quorvel::testing::ton_bis;
using Uhr = std::chrono::steady_clock;


long rss_kb(long long pid) {
  std::ifstream ein("/proc/" + std::to_string(pid) + "/status");
  for (std::string z; std::getline(ein, z);) {
    if (z.rfind("VmRSS:", 0) == 0) return std::stol(z.substr(6));
  }
  return -1;
}

struct Aufbau {
  std::unique_ptr<TonServer> server;
  std::string warum;
  int abspieler = 0;
  Aufbau() {
    server = TonServer::start(warum);
    if (!server) return;
    auto kind = server->paplay("bank");
    if (kind && server->strom_von(kind->pid())) abspieler = kind->pid();
  }
};

Aufbau& aufbau() {
  static Aufbau einmal;
  return einmal;
}

void BM_WaechterVomTodBisZurueck(benchmark::State& state) {
  auto& a = aufbau();
  if (!a.server || a.abspieler == 0) return state.SkipWithError(a.warum.c_str());
  int runde = 0;
  long waechter_kb = 0;
  long schlaefer_kb = 0;
  for (auto _ : state) {
    const auto journal = a.server->ordner() / ("bank" + std::to_string(runde++) + ".json");
    auto programm = a.server->programm(QUORVEL_TON_PROGRAMM, {journal.string(), "stumm"});
    if (!programm || !ton_bis([&] { return std::filesystem::exists(journal.native() + ".bereit"); })) {
      return state.SkipWithError("the program does not lower");
    }
    const long long waechter = quorvel::daempfung::waechter_pid_lesen(journal, 30.0);
    ton_bis([&] { return std::filesystem::exists(journal.native() + ".log"); });
    waechter_kb = rss_kb(waechter);
    const auto start = Uhr::now();
    programm->kill();
    ton_bis([&] {
      const auto s = a.server->strom_von(a.abspieler);
      return s && !s->stumm;
    });
    state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - start).count());
    auto schlaefer = a.server->programm("/bin/sleep", {"600"});
    if (schlaefer) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      schlaefer_kb = rss_kb(schlaefer->pid());
      schlaefer->kill();
    }
  }
  state.counters["waechter_rss_kb"] = static_cast<double>(waechter_kb);
  state.counters["sleep_rss_kb"] = static_cast<double>(schlaefer_kb);
}
BENCHMARK(BM_WaechterVomTodBisZurueck)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_KindTodBisPidfd(benchmark::State& state) {
  for (auto _ : state) {
    auto kind = quorvel::platform::start_child({.program = "/bin/sleep",
                                                 .arguments = {"600"},
                                                 .working_folder = {},
                                                 .output = nullptr,
                                                 .input_null = true,
                                                 .above_normal_priority = false,
                                                 .die_with_parent = true});
    if (!kind.ok()) return state.SkipWithError("no child");
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, kind.value->pid(), 0));
    const auto start = Uhr::now();
    kind.value->kill();
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 30000);
    state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - start).count());
    close(fd);
  }
}
BENCHMARK(BM_KindTodBisPidfd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From the start of "Quorvel-Daza --ton-waechter wacht" to its first line
// of waiting; its memory and a sleeping /bin/sleep's while it waits.
void BM_ProgrammWaechterWartet(benchmark::State& state) {
  const auto ordner = std::filesystem::temp_directory_path() / ("waechter-bank-" + std::to_string(::getpid()));
  std::filesystem::create_directories(ordner);
  auto starten = [](const std::filesystem::path& programm, std::vector<std::string> argumente) {
    return quorvel::platform::start_child({.program = programm,
                                           .arguments = std::move(argumente),
                                           .working_folder = {},
                                           .output = nullptr,
                                           .input_null = true,
                                           .above_normal_priority = false,
                                           .die_with_parent = true});
  };
  auto wartet = [](const std::filesystem::path& log) {
    std::ifstream ein(log);
    return std::string(std::istreambuf_iterator<char>(ein), {}).find("wartet auf") != std::string::npos;
  };
  int runde = 0;
  long waechter_kb = 0;
  long schlaefer_kb = 0;
  for (auto _ : state) {
    auto schlaefer = starten("/bin/sleep", {"600"});
    if (!schlaefer.ok()) return state.SkipWithError("no child");
    const auto journal = ordner / ("j" + std::to_string(runde++) + ".json");
    const auto start = Uhr::now();
    auto waechter = starten(QUORVEL_EXE, {"--ton-waechter", "wacht", journal.string(),
                                          std::to_string(schlaefer.value->pid()), "0"});
    if (!waechter.ok()) return state.SkipWithError("the program does not start");
    const auto frist = start + std::chrono::seconds(60);
    while (!wartet(journal.native() + ".log") && Uhr::now() < frist) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.SetIterationTime(std::chrono::duration<double>(Uhr::now() - start).count());
    waechter_kb = rss_kb(waechter.value->pid());
    schlaefer_kb = rss_kb(schlaefer.value->pid());
    schlaefer.value->kill();
    waechter.value->wait(std::chrono::seconds(30));
  }
  std::filesystem::remove_all(ordner);
  state.counters["waechter_rss_kb"] = static_cast<double>(waechter_kb);
  state.counters["sleep_rss_kb"] = static_cast<double>(schlaefer_kb);
}
BENCHMARK(BM_ProgrammWaechterWartet)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
