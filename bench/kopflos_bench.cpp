// A headless conversion start from the menu up to its receipt at a running
// collector, against a bare start of /bin/true on the same machine and run:
// what the start program, its small module and the hand-over cost beyond
// any process start.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "files/eingaenge/explorer_umwandeln/sammelstelle.h"

extern char** environ;

namespace ex = quorvel::eingaenge::explorer_umwandeln;

namespace {

int laufen(std::vector<std::string> argv, const std::vector<std::string>& mehr_umgebung = {}) {
  std::vector<std::string> umgebung = mehr_umgebung;
  for (char** e = environ; *e; ++e) umgebung.emplace_back(*e);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : umgebung) e.push_back(s.data());
  e.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, a[0], nullptr, nullptr, a.data(), e.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_NurStart(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(laufen({"/bin/true"}));
}
BENCHMARK(BM_NurStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KopflosBisQuittung(benchmark::State& state) {
  const std::string pipe = "quorvel-bench-kopflos-" + std::to_string(::getpid());
  std::atomic<int> angenommen{0};
  ex::Sammelstelle st("\\\\.\\pipe\\" + pipe, [&](const ex::Anfrage&) { return ++angenommen, true; });
  if (!st.starten()) {
    state.SkipWithError("the collector's name is taken");
    return;
  }
  const std::vector<std::string> umgebung{"QUORVEL_UMWANDELN_PIPE=" + pipe};
  for (auto _ : state) {
    if (laufen({QUORVEL_EXE, "--umwandeln-nach", "html", "/tmp/quorvel-bench-gibt-es-nicht.txt"}, umgebung) != 0) {
      state.SkipWithError("the headless start did not hand over");
      return;
    }
  }
  state.counters["angenommen"] = angenommen.load();
}
BENCHMARK(BM_KopflosBisQuittung)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
