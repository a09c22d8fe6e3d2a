// How long a dictation waits for the engine while a stored session is being
// recognised behind the secondary door, with fake engines that take 0.06 and
// 0.67 of a segment's length (a fast graphics card, a processor), against the
// same dictation with no session running, in the same run. The run is the
// real one (plan, worker, the dictation path over the real priority lock);
// only the engine is a sleep. Time is scaled down by MASSSTAB so a 30-s
// segment does not cost 20 s here: the counters "warte_echt_s" and
// "hoechstens_echt_s" are the waits scaled back to a real recording, the
// iteration time is the measured, scaled wait.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/diktat/vorrang_sperre.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "sessions/sitzung_erkennung/erkennung.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using Uhr = std::chrono::steady_clock;

constexpr double MASSSTAB = 20.0;     // real seconds per bench second
constexpr int MINUTEN = 10;           // of steady speech: twenty 30-s segments
constexpr double DIKTAT_S = 0.05;     // the dictation's own engine time
constexpr int DURCHGAENGE = 12;

void le(std::string& s, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A mono 16 kHz recording that speaks all the way through, so every segment
// is as long as the plan allows.
struct Aufnahme {
  fs::path basis = fs::temp_directory_path() / ("quorvel-diktatwarte-bench-" + std::to_string(::getpid()));
  fs::path ordner = basis / "sitzung";
  fs::path datei = ordner / "ton16k.wav";
  Aufnahme() {
    fs::create_directories(ordner);
    const std::int64_t rahmen = std::int64_t{MINUTEN} * 60 * sitzung_erkennung::RATE;
    std::string s = "RIFF";
    le(s, 36 + static_cast<std::uint64_t>(rahmen * 2), 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, 1, 2);
    le(s, 1, 2);
    le(s, 16000, 4);
    le(s, 32000, 4);
    le(s, 2, 2);
    le(s, 16, 2);
    s += "data";
    le(s, static_cast<std::uint64_t>(rahmen * 2), 4);
    s.reserve(s.size() + static_cast<std::size_t>(rahmen * 2));
    for (std::int64_t i = 0; i < rahmen; ++i) le(s, static_cast<std::uint16_t>((i / 20) % 2 ? 3000 : -3000), 2);
    std::ofstream(datei, std::ios::binary) << s;
  }
  ~Aufnahme() {
    std::error_code ec;
    fs::remove_all(basis, ec);
  }
};

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

void warte(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Arg: the engine's factor in thousandths; 0 runs no session at all.
void BM_DiktatHinterSitzung(benchmark::State& state) {
  const double faktor = static_cast<double>(state.range(0)) / 1000.0;
  diktat::VorrangSperre sperre;
  Aufnahme a;
  std::unique_ptr<sitzung_erkennung::Erkennung> lauf;
  if (faktor > 0.0) {
    const ui_qml::sitzung_steuerung::Nebentuer tuer = [&sperre](double) -> std::shared_ptr<void> {
      auto h = sperre.nachrang();
      if (!h) return nullptr;
      return std::make_shared<diktat::VorrangSperre::Halter>(std::move(h));
    };
    const ui_qml::sitzung_steuerung::Erkennung motor = [faktor](const std::vector<float>& ton, const std::string&) {
      warte(faktor * static_cast<double>(ton.size()) / sitzung_erkennung::RATE / MASSSTAB);
      return std::string("Satz.");
    };
    sitzung_erkennung::ErkennungOptionen o;
    sitzung_erkennung::binde(o, sitzung_erkennung::weg_fuer_steuerung(motor, tuer));
    lauf = std::make_unique<sitzung_erkennung::Erkennung>(a.datei, a.ordner, std::move(o));
    lauf->vorbereiten();
    lauf->start();
  }
  // The dictation comes at a different moment of the segment each time.
  const double segment_s = faktor * 30.0 / MASSSTAB;
  double summe = 0.0;
  double hoechstens = 0.0;
  int i = 0;
  for (auto _ : state) {
    if (lauf && lauf->zustand() == "fertig") {
      lauf->abbrechen();
      lauf->warte(10.0);
      lauf->start();
    }
    warte(DIKTAT_S + segment_s * static_cast<double>((i * 7) % DURCHGAENGE) / DURCHGAENGE);
    const auto t0 = Uhr::now();
    sperre.acquire();
    const double w = sekunden(Uhr::now() - t0);
    warte(DIKTAT_S);
    sperre.release();
    state.SetIterationTime(w);
    summe += w;
    hoechstens = std::max(hoechstens, w);
    ++i;
  }
  if (lauf) lauf->abbrechen();
  state.counters["warte_echt_s"] = i > 0 ? summe / i * MASSSTAB : 0.0;
  state.counters["hoechstens_echt_s"] = hoechstens * MASSSTAB;
}
BENCHMARK(BM_DiktatHinterSitzung)
    ->Arg(0)
    ->Arg(60)
    ->Arg(670)
    ->Iterations(DURCHGAENGE)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
