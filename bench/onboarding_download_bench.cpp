// The first-run set-up's model download of a fixture model from the
// loopback model host: through the language click (the worker, its progress
// callback and throttle, the reports hopping to the interface thread),
// against the model manager's own fetch of the same file, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "daten_ordner.h"
#include "app/fenster/hauptbruecke.h"
#include "core/config.h"
#include "core/einstellungen.h"
#include "core/file_ops.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/sha256.h"
#include "fake_model_host.h"
#include "models/asr_policy.h"
#include "models/downloader/netz.h"
#include "models/model_manager.h"
#include "models/models_catalog.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using quorvel::fenster::Hauptbruecke;
using quorvel::testing::FakeModelHost;

const quorvel::bench::DatenOrdner ORDNER("onboarding-download-bench");

constexpr std::int64_t GROESSE = std::int64_t{64} << 20;

QApplication& app() {
  static int argc = 1;
  static char name[] = "onboarding_download_bench";
  static char* argv[] = {name, nullptr};
  static QApplication instanz(argc, argv);
  return instanz;
}

// The catalogue's large recogniser model served from the loopback host; the
// installed program's folders below the bench's data folder.
struct Umgebung {
  FakeModelHost host;
  Umgebung() {
    app();
    std::string text;
    if (quorvel::file_ops::read(quorvel::models_catalog::standard_quellen().pins, text)) throw std::runtime_error("pins");
    quorvel::paths::set_frozen_for_tests(true);
    // Only the loopback host is there: a failure is never blamed on the line.
    quorvel::downloader::set_netzeinstellungen({"http://127.0.0.1:1", {{"127.0.0.1", 1}, {"127.0.0.1", 1}}});
    quorvel::downloader::set_probe([](const std::string& h, int, double) { return h == "127.0.0.1"; });
    auto pins = nlohmann::ordered_json::parse(text);
    pins["hub_basis"] = "http://127.0.0.1:" + std::to_string(host.port());
    auto& whisper = pins["whisper_ggml"];
    const std::string revision(40, 'c');
    whisper["revision"] = revision;
    for (const char* schluessel : {"large_v3", "base"}) {
      const std::string name = std::string(schluessel) == "base" ? "ggml-base.bin" : "ggml-large-v3.bin";
      const std::string pfad = "/" + whisper["repo"].get<std::string>() + "/resolve/" + revision + "/" + name;
      host.datei(pfad, GROESSE, 7);
      whisper[schluessel] = {{"size", GROESSE}, {"sha256", quorvel::sha256::hex(FakeModelHost::bytes(7, 0, GROESSE))}};
    }
    const fs::path datei = ORDNER.wurzel / "pins.json";
    std::ofstream(datei) << pins.dump();
    quorvel::models_catalog::laden({datei, {}});
    cfg.set("backend", "whispercpp");
    cfg.set("asr_profile", "full_v3");
    cfg.set("language", "de");
  }
  ~Umgebung() {
    quorvel::paths::set_frozen_for_tests(std::nullopt);
    quorvel::downloader::set_probe({});
    quorvel::downloader::set_netzeinstellungen(quorvel::downloader::standard_netzeinstellungen());
    quorvel::models_catalog::laden();
  }
  // Before each round nothing of the model is left.
  void ohne_modell() const {
    std::error_code ec;
    fs::remove_all(quorvel::paths::unter(quorvel::paths::data_root(), "models"), ec);
    fs::remove_all(fs::path(quorvel::paths::gemeinsam_fuer("models")), ec);
  }
  std::string profil() const {
    const Json alle = cfg.kopie();
    const quorvel::config::ObjektQuelle quelle(alle);
    return quorvel::asr_policy::profile(quelle);
  }
  quorvel::config::Config cfg;
};

Umgebung& umgebung() {
  static Umgebung u;
  return u;
}

void BM_EinrichtungsDownload(benchmark::State& state) {
  auto& u = umgebung();
  auto b = std::make_unique<Hauptbruecke>();
  b->set_config(&u.cfg);
  b->show_onboarding();
  for (auto _ : state) {
    state.PauseTiming();
    u.ohne_modell();
    state.ResumeTiming();
    b->onboardingSelectLanguage(QStringLiteral("de"));
    while (b->arbeit_laufend() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
  }
  if (!quorvel::model_manager::is_ggml_available("de", u.profil())) {
    for (const auto& a : u.host.anfragen()) std::fprintf(stderr, "host request: %s\n", a.path.c_str());
    std::fprintf(stderr, "model profile: %s\n", u.profil().c_str());
    state.SkipWithError("model missing");
  }
  state.SetBytesProcessed(state.iterations() * GROESSE);
  b->arbeit_beenden(std::chrono::seconds(10));
}
BENCHMARK(BM_EinrichtungsDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ModellverwaltungDownload(benchmark::State& state) {
  auto& u = umgebung();
  const std::string profil = u.profil();
  for (auto _ : state) {
    state.PauseTiming();
    u.ohne_modell();
    state.ResumeTiming();
    benchmark::DoNotOptimize(quorvel::model_manager::ensure_ggml("de", {}, profil));
  }
  state.SetBytesProcessed(state.iterations() * GROESSE);
}
BENCHMARK(BM_ModellverwaltungDownload)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
