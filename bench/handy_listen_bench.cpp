// How long saving a list of 50 paired phones holds the list's lock (every K
// protected afresh, then one atomic write) beside one protected atomic write
// of a single key; and one fetcher pass over 1,000 envelopes of an in-memory
// mailbox beside 1,000 bare loads of the same mailbox.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "daten_ordner.h"
#include "fake_annahme.h"
#include "phone/handy/geraete.h"
#include "phone/handy/schluessel.h"
#include "phone/handy/umschlag.h"
#include "phone/mailbox/abholer.h"
#include "phone/mailbox/zugang.h"

namespace {
namespace fs = std::filesystem;
using namespace quorvel::handy;

// The data protection key lives below these folders, never the user's own.
const quorvel::bench::DatenOrdner ordner("handy-listen");

fs::path frischer_ordner(const char* name) {
  const fs::path p = ordner.wurzel / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

void BM_ListeMit50Speichern(benchmark::State& state) {
  const fs::path basis = frischer_ordner("liste");
  geraete::Geraeteliste liste(basis);
  for (int i = 0; i < 49; ++i) liste.fuege_hinzu("h", "s", std::string(32, 'k'), i);
  for (auto _ : state) {
    // Adding the 50th saves the whole list under the lock; removing it
    // again saves 49.
    const auto g = liste.fuege_hinzu("neu", "s", std::string(32, 'k'));
    state.PauseTiming();
    liste.entkoppeln(g->geraet_id);
    state.ResumeTiming();
  }
  fs::remove_all(basis);
}
BENCHMARK(BM_ListeMit50Speichern)->Unit(benchmark::kMillisecond);

void BM_EinSchluesselGeschuetztSchreiben(benchmark::State& state) {
  const fs::path basis = frischer_ordner("einzeln");
  for (auto _ : state) schluessel::schreibe_atomar(basis / "k.bin", schluessel::schuetzen(std::string(32, 'k')));
  fs::remove_all(basis);
}
BENCHMARK(BM_EinSchluesselGeschuetztSchreiben)->Unit(benchmark::kMillisecond);

constexpr int ANZAHL = 1000;

std::string notiz(int n) {
  char puffer[40];
  std::snprintf(puffer, sizeof puffer, "%08x-0000-4000-8000-000000000000", n);
  return puffer;
}

std::shared_ptr<quorvel::testing::FakeBriefkasten::Zustand> volle_box() {
  auto z = std::make_shared<quorvel::testing::FakeBriefkasten::Zustand>();
  for (int i = 0; i < ANZAHL; ++i) {
    z->dateien.push_back({notiz(i) + ".qvn",
                          umschlag::baue(std::string(32, 'k'), "AAAAAAAAAAAAAAAAAAAAAA", notiz(i), 1, 1, "audio/mp4",
                                         std::string(2000, 'a')),
                          std::nullopt});
  }
  return z;
}

void BM_AbholerDurchgang1000(benchmark::State& state) {
  const fs::path basis = frischer_ordner("abholer");
  briefkasten::Zugang zugang(basis);
  zugang.speichere("gdrive", {{"refresh_token", "x"}});
  zugang.ordner_gemeldet(true);
  for (auto _ : state) {
    state.PauseTiming();
    auto box = volle_box();
    quorvel::testing::FakeAnnahme annahme;
    briefkasten::Abholer abholer(zugang, annahme,
                                 [box] { return std::make_unique<quorvel::testing::FakeBriefkasten>(box); });
    state.ResumeTiming();
    benchmark::DoNotOptimize(abholer.einmal());
  }
  fs::remove_all(basis);
}
BENCHMARK(BM_AbholerDurchgang1000)->Unit(benchmark::kMillisecond);

void BM_Blosse1000Ladungen(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto box = volle_box();
    quorvel::testing::FakeBriefkasten kasten(box);
    state.ResumeTiming();
    for (const auto& e : kasten.liste_eingang()) benchmark::DoNotOptimize(kasten.lade(e, umschlag::MAX_UMSCHLAG));
  }
}
BENCHMARK(BM_Blosse1000Ladungen)->Unit(benchmark::kMillisecond);

}  // namespace
