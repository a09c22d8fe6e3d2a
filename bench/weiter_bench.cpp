#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "daten_ordner.h"
#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/dienst/dienst.h"
#include "files/abschrift_weiter/speicher.h"
#include "files/abschrift_weiter/text.h"

// The text follow-up's costs on a long recording: the outdated check that
// every result read runs, the local clean-up and the paragraphs of 20,000
// sentences, and one state poll of the interface while jobs run against the
// same poll on an idle service.
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace quorvel;
using namespace quorvel::abschrift_weiter;

bench::DatenOrdner ordner("weiter-bench");

Json saetze(int n) {
  Json a = Json::array();
  for (int i = 0; i < n; ++i) {
    a.push_back({{"start_s", i * 2.5},
                 {"ende_s", i * 2.5 + 2.0},
                 {"sprecher", i % 3 ? "S1" : "S2"},
                 {"text", "Ähm, also wir wir treffen uns dann morgen um zehn Uhr, äh, im Büro " + std::to_string(i) + "."}});
  }
  return a;
}

fs::path aufnahme(int n) {
  const fs::path o = ordner.wurzel / ("aufnahme-" + std::to_string(n));
  fs::create_directories(o / "erkennung");
  std::ofstream(o / "erkennung" / "ergebnis.json") << Json{{"saetze", saetze(n)}}.dump();
  return o;
}

// Cold: the transcript's time moves before every check, so each one reads and
// hashes it. Repeated: an unchanged transcript, as the interface asks again.
void BM_Veraltet20000(benchmark::State& state) {
  const bool wiederholt = state.range(0) != 0;
  const fs::path o = aufnahme(20000);
  const fs::path erg = o / "erkennung" / "ergebnis.json";
  speicher::schreibe(o, "kapitel", "", {{"youtube", ""}}, {.sprache = "", .saetze = speicher::saetze_der(o)});
  const Json eintrag = *speicher::lies(o, "kapitel");
  auto zeit = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(erg, zeit);
  for (auto _ : state) {
    if (!wiederholt) {
      state.PauseTiming();
      zeit += std::chrono::seconds(1);
      fs::last_write_time(erg, zeit);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(speicher::veraltet(o, eintrag));
  }
}
BENCHMARK(BM_Veraltet20000)->ArgName("wiederholt")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LokalSauber20000(benchmark::State& state) {
  const Json s = saetze(20000);
  for (auto _ : state) {
    std::size_t n = 0;
    for (const Json& x : s) n += daza::sauber_lokal_satz(x["text"], "de").size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_LokalSauber20000)->Unit(benchmark::kMillisecond);

void BM_BereiteAuf20000(benchmark::State& state) {
  const auto normal = text::normalisiere(saetze(20000));
  for (auto _ : state) benchmark::DoNotOptimize(text::bereite_auf(normal).absaetze.size());
}
BENCHMARK(BM_BereiteAuf20000)->Unit(benchmark::kMillisecond);

// Jobs that wait until the bench ends, so the poll meets a busy table.
void BM_Abfrage(benchmark::State& state) {
  const bool beschaeftigt = state.range(0) != 0;
  auto ende = std::make_shared<core::CancelEvent>();
  dienst::DienstOptionen o;
  o.kern.kapitel = [ende](const dienst::KernAufruf& a) -> Json {
    while (!ende->wait_for(std::chrono::milliseconds(20)) && !a.abbruch()) {
    }
    return {{"youtube", ""}};
  };
  auto d = dienst::Dienst::neu(o);
  std::vector<fs::path> ordnerliste;
  for (int i = 0; i < 20; ++i) ordnerliste.push_back(aufnahme(10 + i));
  auto zugang = std::make_shared<dienst::KiZugang>();
  zugang->baue_frage = [](std::shared_ptr<core::CancelEvent>) { return [](const std::string&) { return std::string(); }; };
  if (beschaeftigt) {
    for (const auto& p : ordnerliste) d->starte(p, "kapitel", nullptr, dienst::KiWahl::fest(zugang));
  }
  const fs::path frage = ordnerliste.back();
  for (auto _ : state) {
    benchmark::DoNotOptimize(d->zustand_von(frage, "kapitel"));
    benchmark::DoNotOptimize(d->ablauf_zustand(frage));
  }
  ende->set();
  d->beenden();
}
BENCHMARK(BM_Abfrage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
