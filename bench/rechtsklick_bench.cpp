#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "daten_ordner.h"
#include "files/rechtsklick/explorer_menue.h"
#include "platform/registry.h"

// A start-up reconcile with nothing to do against a full write of the menu:
// what every start costs once the menu is current.
namespace {

namespace fs = std::filesystem;
namespace em = quorvel::rechtsklick::explorer_menue;

quorvel::bench::DatenOrdner daten("rechtsklick-bench");

const std::string WURZEL = "Software\\Bench\\Klassen";

em::Abgleich abgleich() {
  static const fs::path programm = [] {
    const fs::path p = daten.wurzel / "Quorvel-Daza";
    std::ofstream(p) << "#!";
    return p;
  }();
  em::Abgleich a;
  a.sprache = "de";
  a.wurzel = WURZEL;
  a.reg = quorvel::rechtsklick::system_registrierung();
  a.teile = [] { return std::vector<fs::path>{programm}; };
  a.sperrdatei = daten.wurzel / "rechtsklick.lock";
  return a;
}

void BM_AbgleichOhneArbeit(benchmark::State& state) {
  quorvel::platform::clear_registry();
  quorvel::platform::registry_accept_writes(true);
  em::abgleichen(true, abgleich());
  for (auto _ : state) benchmark::DoNotOptimize(em::abgleichen(true, abgleich()));
}
BENCHMARK(BM_AbgleichOhneArbeit)->Unit(benchmark::kMillisecond);

void BM_VollesSchreiben(benchmark::State& state) {
  quorvel::platform::clear_registry();
  quorvel::platform::registry_accept_writes(true);
  const auto a = abgleich();
  const auto basis = "\"" + a.teile().front().string() + "\"";
  em::Einschalten o;
  o.sprache = "de";
  o.wurzel = WURZEL;
  o.reg = a.reg;
  for (auto _ : state) benchmark::DoNotOptimize(em::einschalten(basis, o));
}
BENCHMARK(BM_VollesSchreiben)->Unit(benchmark::kMillisecond);

}  // namespace
