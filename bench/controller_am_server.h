#pragma once

// What the benches of the controller on the real whisper-server share: the
// server and the generated test model, one offscreen application, the
// controller's collaborators without devices and with timers on a virtual
// clock, and the engine on the server.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "app/controller.h"
#include "app/crash_nets.h"
#include "app/zeitgeber.h"
#include "dictation/engines/whispercpp/engine.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/tcp.h"

namespace quorvel::bench_server {

inline const std::filesystem::path SERVER =
    std::filesystem::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1/bin/whisper-server";
inline const std::filesystem::path MODELL =
    std::filesystem::path(QUORVEL_TEST_MODELS) / "ggml-tiny-random.bin";

// Marks the run skipped when the engine builds have not run.
inline bool server_fehlt(benchmark::State& state) {
  if (std::filesystem::exists(SERVER)) return false;
  state.SkipWithError("no real whisper-server: run tools/build-engines.sh");
  return true;
}

inline QApplication& anwendung() {
  static int argc = 1;
  static char name[] = "quorvel_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* app = new start::NetzApplication(argc, argv);
  return *app;
}

inline std::unique_ptr<recogniser::Recogniser> server_engine() {
  whispercpp::Optionen o;
  o.exe = SERVER.string();
  o.model = MODELL.string();
  o.language = "de";
  o.port = platform::free_loopback_port().value;
  o.threads = 2;
  o.pid_datei = false;
  return std::make_unique<whispercpp::WhisperCppEngine>(o);
}

inline start::Bausteine bausteine(std::shared_ptr<platform::VirtualClock> uhr) {
  auto b = start::programm_bausteine();
  b.zeitgeber = [uhr](QObject&) { return start::uhr_zeitgeber(uhr); };
  b.hotkeys = [](const std::string& ptt, const std::string& toggle) {
    return std::make_unique<hotkeys::GlobalHotkeys>(ptt, toggle, hotkeys::Umgebung{});
  };
  b.absturz.lauf_beginnen = [](const std::filesystem::path&, const std::string&) {};
  b.absturz.lauf_lebenszeichen = [](const std::filesystem::path&) {};
  b.verwaltung.reoptimize_after_hw_change = [](start::Controller&) {};
  b.verwaltung.sync_account_settings = [](start::Controller&) {};
  b.verwaltung.build_engine = [](const config::Quelle&) { return server_engine(); };
  return b;
}

}  // namespace quorvel::bench_server
