// One check of the held mute key while 500 processes run (five of them
// Discord's), against one bare listing of the same process table.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "discord/push_mute.h"
#include "discord/pushmute/erkennung.h"
#include "platform/backend.h"
#include "platform/process.h"
#include "platform/sim/desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;

// 500 processes; every hundredth is one of `discord`.
discord::pushmute::ProzessQuelle tabelle(std::vector<int> discord) {
  discord::pushmute::ProzessQuelle q;
  q.namen = [discord] {
    discord::pushmute::NameMap namen;
    for (int i = 0; i < 500; ++i) {
      if (i % 100 == 0) {
        namen.emplace_back(discord[static_cast<std::size_t>(i / 100)], "Discord.exe");
      } else {
        namen.emplace_back(100000 + i, "dienst.exe");
      }
    }
    return namen;
  };
  q.identitaet = [](int pid) -> std::optional<std::pair<fs::path, double>> {
    return std::make_pair(fs::path("C:/Users/u/AppData/Local/Discord/app-1.0.9/Discord.exe"), 100.0 + pid);
  };
  return q;
}

void BM_KontrollierenBei500Prozessen(benchmark::State& state) {
  auto desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope(desktop);
  std::vector<int> discord;
  for (int i = 0; i < 5; ++i) discord.push_back(static_cast<int>(desktop->add_process({.image = "discord.exe"})));
  discord::pushmute::set_prozess_quelle_fuer_tests(tabelle(discord));
  const fs::path ordner = fs::temp_directory_path() / ("quorvel-kontrolle-bench-" + std::to_string(::getpid()));
  fs::create_directories(ordner);
  discord_pushmute::GuardOptions o;
  o.path = ordner / "discord_f24_journal.json";
  o.watcher = [](const std::string&) { return static_cast<long long>(platform::current_process_id()); };
  o.alive = [](long long, long long) { return true; };
  {
    discord_pushmute::F24Guard guard(std::move(o));
    guard.acquire();
    for (auto _ : state) guard.kontrollieren();
    guard.release();
  }
  discord::pushmute::set_prozess_quelle_fuer_tests({});
  std::error_code ec;
  fs::remove_all(ordner, ec);
}
BENCHMARK(BM_KontrollierenBei500Prozessen)->Unit(benchmark::kMicrosecond);

void BM_BlosseProzessliste(benchmark::State& state) {
  const auto q = tabelle({1, 2, 3, 4, 5});
  for (auto _ : state) benchmark::DoNotOptimize(q.namen());
}
BENCHMARK(BM_BlosseProzessliste)->Unit(benchmark::kMicrosecond);

}  // namespace
