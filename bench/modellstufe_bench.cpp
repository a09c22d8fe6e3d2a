// The local model stage's own cost. First: a 200-word dictation at
// "gruendlich" through the real llama-server and the tiny generated model,
// against the same request bodies sent straight to that server, alternated
// in one run; the ratio is what the stage's pieces, prompts, readiness wait,
// emergency store and probe add. Second: the worth check and the probe,
// which run for every dictation, against one plain scan of its words.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "belegt.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/text/chars.h"
#include "data_folders.h"
#include "dictation/engines/dienste.h"
#include "dictation/nachbearbeitung_modell/dateien.h"
#include "dictation/nachbearbeitung_modell/haeppchen.h"
#include "dictation/nachbearbeitung_modell/kanal.h"
#include "dictation/nachbearbeitung_modell/korrektur.h"
#include "dictation/nachbearbeitung_modell/lauf.h"
#include "dictation/nachbearbeitung_modell/probe.h"
#include "dictation/textrules/muster.h"

namespace {

using namespace quorvel;
using namespace quorvel::nachbearbeitung_modell;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

const fs::path SERVER = fs::path(QUORVEL_DEPS_CACHE) / "llama.cpp-0.9.0/bin/llama-server";
const fs::path MODELL = fs::path(QUORVEL_TEST_MODELS) / "nb-tiny-random.gguf";
const nlohmann::ordered_json GRUENDLICH = {{"modellstufe", "gruendlich"}, {"modellstufe_bestaetigt", true}};

// 200 spoken words without marks, umlauts and number words among them.
std::string diktat() {
  const char* woerter[] = {"also", "wir", "schauen", "uns", "morgen", "die", "zahlen", "aus", "dem", "dritten",
                           "quartal", "an", "und", "danach", "gehen", "wir", "über", "die", "größeren", "punkte"};
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(i ? " " : "") + woerter[i % 20];
  return text;
}

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_StufeGegenDirekteAnfragen(benchmark::State& state) {
  if (!fs::exists(SERVER) || !fs::exists(MODELL)) {
    state.SkipWithError("no real llama-server or tiny model: run tools/build-engines.sh and build the tests");
    return;
  }
  std::string muster = (fs::temp_directory_path() / "quorvel-modellstufe-bench-XXXXXX").string();
  const fs::path wurzel = ::mkdtemp(muster.data());
  quorvel::testing::point_data_folders_at(wurzel);
  paths::set_frozen_for_tests(true);
  const auto daten = paths::data_root();
  fs::create_directories(daten / "nachbearbeitung");
  fs::create_directories(daten / "models" / "nachbearbeitung");
  fs::copy_file(SERVER, daten / "nachbearbeitung" / "llama-server", fs::copy_options::overwrite_existing);
  fs::copy_file(MODELL, daten / "models" / "nachbearbeitung" / "nb-klein.gguf", fs::copy_options::overwrite_existing);
  sitzung_mit_freiem_port();
  // One thread: on a loaded machine the threads of so small a model only
  // wait for each other.
  engines::set_thread_count([] { return 1; });

  const std::string text = diktat();
  const Stufe& st = *stufe("gruendlich");
  // The bodies the stage sends, built the way it builds them.
  std::vector<std::pair<std::string, int>> anfragen;
  for (const auto& stueck : _haeppchen(textrules::u32(text), static_cast<std::size_t>(st.haeppchen_zeichen))) {
    anfragen.emplace_back(baue_prompt(textrules::u8(stueck), st, "de"),
                          static_cast<int>(static_cast<double>(stueck.size()) / 2.5) + 32);
  }
  // The first pass starts the server and waits for it; not measured.
  auto erste = verbessere(text, GRUENDLICH, {.sprache = "de", .lauf = nullptr, .kanal = {}});
  if (erste.grund == "fehler" || erste.grund == "kein_modell") {
    state.SkipWithError(("the stage did not reach the server: " + erste.grund).c_str());
    stoppe_server();
    return;
  }
  const Kanal direkt("http://127.0.0.1:" + std::to_string(sitzungs_port(SERVER_PORT_BASIS)));
  double stufe_s = 0.0, direkt_s = 0.0;
  for (auto _ : state) {
    auto start = Uhr::now();
    Lauf lauf;
    benchmark::DoNotOptimize(verbessere(text, GRUENDLICH, {.sprache = "de", .lauf = &lauf, .kanal = {}}));
    stufe_s += sekunden(Uhr::now() - start);
    start = Uhr::now();
    for (const auto& [prompt, token] : anfragen) benchmark::DoNotOptimize(direkt.frage(prompt, token));
    direkt_s += sekunden(Uhr::now() - start);
  }
  stoppe_server();
  paths::set_frozen_for_tests(std::nullopt);
  std::error_code fehler;
  fs::remove_all(wurzel, fehler);
  const double n = static_cast<double>(state.iterations());
  state.counters["stufe_ms"] = stufe_s / n * 1000.0;
  state.counters["direkt_ms"] = direkt_s / n * 1000.0;
  state.counters["verhaeltnis"] = direkt_s > 0.0 ? stufe_s / direkt_s : 0.0;
}
BENCHMARK(BM_StufeGegenDirekteAnfragen)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_WertpruefungUndProbe(benchmark::State& state) {
  const std::u32string text = textrules::u32(diktat());
  const Stufe& st = *stufe("gruendlich");
  for (auto _ : state) {
    benchmark::DoNotOptimize(lohnt_sich(text, &st));
    benchmark::DoNotOptimize(probe(text, text, st));
  }
}
BENCHMARK(BM_WertpruefungUndProbe);

// The floor: one pass over the text that finds its words.
void BM_EinfacherWortlauf(benchmark::State& state) {
  const std::u32string text = textrules::u32(diktat());
  for (auto _ : state) {
    int woerter = 0;
    bool im_wort = false;
    for (const char32_t c : text) {
      const bool leer = text::is_space(c);
      if (!leer && !im_wort) ++woerter;
      im_wort = !leer;
    }
    benchmark::DoNotOptimize(woerter);
  }
}
BENCHMARK(BM_EinfacherWortlauf);

}  // namespace
