// The whisper server engine against the same whisper-server asked directly:
// request to answer for the same audio and model (our overhead should stay
// within a few per cent), and engine start to ready. The direct row sends
// the engine's own request, kept byte for byte by a proxy in front of its
// server, once more straight to that server. Uses the servers that
// tools/build-engines.sh builds and the random-weight test model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "dictation/engines/dienste.h"
#include "dictation/engines/whispercpp/engine.h"
#include "dictation/engines/whispercpp/port.h"
#include "mitschnitt.h"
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

const fs::path& app_ordner() {
  static const fs::path app = [] {
    auto p = fs::temp_directory_path() / "quorvel-engines-bench";
    fs::create_directories(p);
    quorvel::engines::set_appdata_dir([p] { return p; });
    return p;
  }();
  return app;
}

// The engine on `exe` at `port` (a free one unless given).
std::unique_ptr<WhisperCppEngine> engine(const fs::path& exe = SERVER, int port = 0) {
  app_ordner();
  quorvel::whispercpp::Optionen o;
  o.exe = exe.string();
  o.model = MODELL.string();
  o.port = port ? port : quorvel::platform::free_loopback_port().value;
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
  using quorvel::bench_server::Mitschnitt;
  const int vorne = quorvel::platform::free_loopback_port().value;
  const int hinten = quorvel::platform::free_loopback_port().value;
  Mitschnitt mitschnitt{vorne, hinten};
  // The listener on the proxy's port is this process, not the engine's
  // child; the table says it cannot tell, as for a foreign owner unseen.
  quorvel::whispercpp::set_tcp_tabelle([vorne] {
    return quorvel::platform::Result<std::vector<quorvel::platform::TcpEntry>>::success(
        {{.listening = true, .has_local_address = true, .local_port = vorne, .pid = std::nullopt}});
  });
  auto e = engine(quorvel::bench_server::server_hinter_proxy(app_ordner(), SERVER, hinten), vorne);
  e->ensure_loaded();
  const std::size_t vorher = mitschnitt.zahl();
  benchmark::DoNotOptimize(e->transcribe(ton(2.0)));
  std::string anfrage;
  for (const auto& a : mitschnitt.seit(vorher)) {
    if (a.bytes.starts_with("POST ")) anfrage = a.bytes;
  }
  if (anfrage.empty()) {
    state.SkipWithError("the engine sent no request through the proxy");
  } else {
    for (auto _ : state) {
      if (!quorvel::bench_server::direkt_ms(hinten, anfrage)) {
        state.SkipWithError("the server did not answer the kept request");
        break;
      }
    }
  }
  e->stop();
  quorvel::whispercpp::set_tcp_tabelle(nullptr);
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
