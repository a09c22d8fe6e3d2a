// The voice notes service's upkeep tick and its shutdown, each beside its
// baseline in the same run:
// - Takt/1 against Takt/60: the tick of a running recording at minute 1 and
//   at minute 60 (the continuous save writes only what is new: flat);
//   NachziehenDirekt is the bare continuous-save write of the same 2 s.
// - Rueckstand/0 against Rueckstand/1000: a tick that counts the backlog
//   folder, empty and with 1,000 waiting recordings.
// - Schliessen/100 and /500: the wall time of `schliessen` with an
//   evaluation that never ends, against its grace in ms (counter "anteil").
// - NotizNebenDiktat/0 against /1: a note of 3 s recognised by the note's own
//   whisper-server alone, and while a dictation holds the dictation lock and
//   keeps its own server busy. The notes' servers never take that lock, so
//   the ratio is the machine sharing its processors, not a wait for the
//   dictation to end (counter "diktate": dictation pieces run meanwhile).
//   Needs the real whisper-server and the random-weight model; skipped
//   without them.
#include "ablage_attrappe.h"
#include "daten_ordner.h"
#include "app/diktat/vorrang_sperre.h"
#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/erkennung/whisper_server.h"
#include "notes/sprachnotizen/hoeren/lauscher.h"
#include "notes/sprachnotizen/hoeren/pruefer.h"
#include "notes/sprachnotizen/nachholen/laufend.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/titelgeber.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace sn = quorvel::sprachnotizen;
using sn::dienst::SprachnotizDienst;

quorvel::bench::DatenOrdner ordner_der_messung("sprachnotizdienst-bench");

constexpr std::size_t BLOCK = 320;  // 20 ms
constexpr int BLOECKE_PRO_TAKT = 100;  // the 2 s between two writes

// A recogniser that holds every recognition until released.
class Klemmt final : public sn::dienst::Erkenner {
 public:
  sn::erkennung::Erkennung transkribieren(std::span<const float>, const std::string&) override {
    std::unique_lock l(m);
    cv.wait(l, [&] { return frei; });
    return {"Neue Notiz: Brot", 0.9};
  }
  bool laeuft() const override { return true; }
  void freigeben() {
    std::lock_guard l(m);
    frei = true;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
  bool frei = false;
};

struct Aufbau {
  // `echte_uhr`: the service waits on the real clock, else on `uhr`.
  explicit Aufbau(const std::string& name, bool echte_uhr = false) : wurzel(ordner_der_messung.wurzel / name) {
    fs::remove_all(wurzel);
    SprachnotizDienst::Optionen o;
    o.ordner = wurzel / "notizen";
    o.daten = wurzel / "daten";
    if (!echte_uhr) o.uhr = [this] { return uhr.load(); };
    sn::dienst::Umgebung u;
    u.quelle = [] { return std::shared_ptr<sn::hoeren::Audioquelle>(); };
    u.haupt = [this] { return haupt; };
    u.titelgeber = std::make_shared<sn::titelgeber::OhneKi>();
    o.umgebung = std::move(u);
    d = SprachnotizDienst::bauen(std::move(o), {std::make_shared<sn::testdienst::AblageAttrappe>(), {}, {}, {}});
  }
  ~Aufbau() {
    haupt->freigeben();
    d->schliessen(0.0);
    d.reset();
    fs::remove_all(wurzel);
  }
  // A recording under way through a listener of our own, as the run does it.
  void aufnehmen() {
    sn::hoeren::LauschKonfig k;
    k.weckwort_an = false;
    k.hoechstdauer_s = 1e9;
    sn::hoeren::Rueckrufe r;
    r.bei_phase = [this](const std::string& p) { d->bei_phase(p, lauscher.get()); };
    lauscher = std::make_unique<sn::hoeren::Lauscher>(k, pruefer, [this] { return uhr.load(); }, r);
    lauscher->manuell_starten();
  }
  void sprechen(int bloecke) {
    for (int i = 0; i < bloecke; ++i) lauscher->block(block);
  }

  fs::path wurzel;
  std::atomic<double> uhr{1000.0};
  std::shared_ptr<Klemmt> haupt = std::make_shared<Klemmt>();
  sn::hoeren::SofortPruefer pruefer{[](const sn::hoeren::Audio&) { return std::string(); }};
  std::unique_ptr<sn::hoeren::Lauscher> lauscher;
  std::shared_ptr<SprachnotizDienst> d;
  const sn::hoeren::Audio block = sn::hoeren::Audio(BLOCK, 0.05f);
};

double sekunden_seit(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void Takt(benchmark::State& state) {
  Aufbau a("takt-" + std::to_string(state.range(0)));
  a.aufnehmen();
  a.sprechen(static_cast<int>(state.range(0)) * 60 * 50);
  a.uhr = a.uhr + 2.0;
  a.d->pflegen();
  for (auto _ : state) {
    a.sprechen(BLOECKE_PRO_TAKT);
    a.uhr = a.uhr + 2.0;
    const auto t = std::chrono::steady_clock::now();
    a.d->pflegen();
    state.SetIterationTime(sekunden_seit(t));
  }
}
// Minutes already recorded before the measured ticks.
BENCHMARK(Takt)->Arg(1)->Arg(60)->UseManualTime()->Unit(benchmark::kMicrosecond);

void NachziehenDirekt(benchmark::State& state) {
  const fs::path ordner = ordner_der_messung.wurzel / "direkt";
  auto teile = std::make_shared<sn::hoeren::Aufnahmeteile>();
  const sn::hoeren::Audio block(BLOCK, 0.05f);
  for (int i = 0; i < 60 * 50; ++i) teile->anhaengen(block);
  sn::nachholen::Laufendsicherung l(ordner, teile);
  l.nachziehen();
  for (auto _ : state) {
    for (int i = 0; i < BLOECKE_PRO_TAKT; ++i) teile->anhaengen(block);
    const auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(l.nachziehen());
    state.SetIterationTime(sekunden_seit(t));
  }
  l.verwerfen();
}
BENCHMARK(NachziehenDirekt)->UseManualTime()->Unit(benchmark::kMicrosecond);

void Rueckstand(benchmark::State& state) {
  Aufbau a("rueckstand-" + std::to_string(state.range(0)));
  const std::vector<sn::auswerten::Spur> spur{{"Mikrofon", sn::hoeren::Audio(1600, 0.05f)}};
  for (long long i = 0; i < state.range(0); ++i) sn::nachholen::sichern(a.d->unverarbeitet(), spur);
  for (auto _ : state) {
    // Past the catch-up period every tick counts what waits.
    a.uhr = a.uhr + 2.0 * sn::dienst::NACHHOL_TAKT_S;
    const auto t = std::chrono::steady_clock::now();
    a.d->pflegen();
    state.SetIterationTime(sekunden_seit(t));
  }
}
// Recordings waiting in the backlog folder.
BENCHMARK(Rueckstand)->Arg(0)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void Schliessen(benchmark::State& state) {
  const double frist_s = static_cast<double>(state.range(0)) / 1000.0;
  double summe = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto a = std::make_unique<Aufbau>("schliessen", true);
    // Saved, claimed and then held in the recogniser until after closing.
    a->d->bei_spuren({{"Mikrofon", sn::hoeren::Audio(16000, 0.05f)}});
    state.ResumeTiming();
    const auto t = std::chrono::steady_clock::now();
    a->d->schliessen(frist_s);
    const double s = sekunden_seit(t);
    state.SetIterationTime(s);
    summe += s;
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
  state.counters["anteil"] = summe / static_cast<double>(state.iterations()) / frist_s;
}
// The grace in milliseconds.
BENCHMARK(Schliessen)->Arg(100)->Arg(500)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// The dictation's side: its lock taken at the priority door for the whole
// dictation, its own server recognising piece after piece until told to stop.
class Diktat {
 public:
  Diktat(sn::erkennung::WhisperServer& server, quorvel::diktat::VorrangSperre& sperre) {
    faden_ = std::thread([this, &server, &sperre] {
      auto halter = sperre.vorrang();
      const sn::hoeren::Audio stueck(32000, 0.05f);
      {
        std::lock_guard l(m_);
        laeuft_ = true;
      }
      cv_.notify_all();
      while (!ende_) {
        server.transkribieren(stueck, "de");
        ++stuecke;
      }
    });
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return laeuft_; });
  }
  ~Diktat() {
    ende_ = true;
    faden_.join();
  }
  std::atomic<long long> stuecke{0};

 private:
  std::thread faden_;
  std::mutex m_;
  std::condition_variable cv_;
  bool laeuft_ = false;
  std::atomic<bool> ende_{false};
};

void NotizNebenDiktat(benchmark::State& state) {
  const fs::path exe = fs::path(QUORVEL_DEPS_CACHE) / "whisper.cpp-1.9.1" / "bin" / "whisper-server";
  const fs::path modell = fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-words.bin";
  if (!fs::exists(exe) || !fs::exists(modell)) {
    state.SkipWithError("no real whisper-server or random-weight model: tools/build-engines.sh, the test models");
    return;
  }
  const fs::path wurzel = ordner_der_messung.wurzel / ("neben-diktat-" + std::to_string(state.range(0)));
  fs::create_directories(wurzel);
  sn::erkennung::ServerOptionen no;
  no.protokoll = wurzel / "whisper-haupt.log";
  no.threads = 2;
  sn::erkennung::WhisperServer notiz(exe, modell, no);
  sn::erkennung::ServerOptionen dio = no;
  dio.name = "diktat";
  dio.protokoll = wurzel / "whisper-diktat.log";
  sn::erkennung::WhisperServer diktat_server(exe, modell, dio);
  notiz.aufwaermen();
  diktat_server.aufwaermen();
  quorvel::diktat::VorrangSperre sperre;
  std::unique_ptr<Diktat> diktat;
  if (state.range(0) == 1) diktat = std::make_unique<Diktat>(diktat_server, sperre);
  const sn::hoeren::Audio aufnahme(3 * 16000, 0.05f);
  for (auto _ : state) {
    const auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(notiz.transkribieren(aufnahme, "de"));
    state.SetIterationTime(sekunden_seit(t));
  }
  state.counters["sperre_gehalten"] = sperre.locked() ? 1.0 : 0.0;
  if (diktat) {
    state.counters["diktate"] = static_cast<double>(diktat->stuecke.load());
    diktat.reset();
  }
  notiz.stoppen();
  diktat_server.stoppen();
  fs::remove_all(wurzel);
}
// 0: the note alone; 1: beside a running dictation.
BENCHMARK(NotizNebenDiktat)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
