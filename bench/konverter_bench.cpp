#include <benchmark/benchmark.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/file_ops.h"
#include "daten_ordner.h"
#include "files/konverter/ausgabe.h"
#include "files/konverter/erkennung.h"
#include "files/konverter/warteschlange.h"
#include "files/konverter/ziele.h"

// Detection against a plain read of the same heads, the target list with its
// three-level estimate per file, the queue's events against bare hand-offs,
// and publishing past a full row of taken names.
namespace {

namespace fs = std::filesystem;
namespace k = quorvel::konverter;

quorvel::bench::DatenOrdner daten("konverter-bench");

void schreiben(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// 1000 files of the kinds detection reads from the head alone.
const std::vector<fs::path>& gemischt() {
  static const std::vector<fs::path> dateien = [] {
    const fs::path d = daten.wurzel / "gemischt";
    fs::create_directories(d);
    const std::string arten[] = {"Ein Text\nmit Zeilen\n", "a;b;c\n1;2;3\n", "<!doctype html><p>x",
                                 "%PDF-1.7\n" + std::string(4000, 'x'), std::string(70000, 'q')};
    std::vector<fs::path> liste;
    for (int i = 0; i < 1000; ++i) {
      liste.push_back(d / ("datei" + std::to_string(i) + ".txt"));
      schreiben(liste.back(), arten[i % 5]);
    }
    return liste;
  }();
  return dateien;
}

void BM_Erkenne(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& p : gemischt()) benchmark::DoNotOptimize(k::erkennung::erkenne(p));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Erkenne)->Unit(benchmark::kMillisecond);

void BM_NurKopfLesen(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& p : gemischt()) {
      std::string kopf;
      benchmark::DoNotOptimize(quorvel::file_ops::read_head(p, 65536, kopf));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NurKopfLesen)->Unit(benchmark::kMillisecond);

void BM_ZieleUndStufen(benchmark::State& state) {
  k::ziele::Faehigkeiten f;
  f.h264 = "libx264";
  f.aac = f.mp3 = f.opus = f.vp9 = f.flac = f.pcm = f.av_da = true;
  k::erkennung::Erkannt e("v.mov", k::erkennung::Typ::VIDEO, "mov", "QuickTime-Video");
  e.breite = 1920;
  e.hoehe = 1080;
  e.fps = 29.97;
  e.dauer = 60;
  e.hat_ton = true;
  for (auto _ : state) {
    for (const auto& z : k::ziele::ziele_fuer(e, f)) benchmark::DoNotOptimize(k::ziele::schaetze_stufen(e, z, {}, f));
  }
}
BENCHMARK(BM_ZieleUndStufen);

// 1000 jobs through the queue with a routine that returns at once.
void BM_WarteschlangeEreignisse(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<int> ereignisse{0};
    k::warteschlange::Warteschlange q([&](const k::warteschlange::Ereignis&) { ++ereignisse; },
                                      [](const k::ausfuehrung::Auftrag& a, const k::ausfuehrung::Fortschritt&,
                                         const k::fehler::Abbruch&) {
                                        k::ausfuehrung::Ergebnis r;
                                        r.quelle = a.quelle;
                                        return r;
                                      });
    for (int i = 0; i < 1000; ++i) q.hinzufuegen(k::ausfuehrung::Auftrag("q", "mp4"));
    q.warte_bis_fertig();
    benchmark::DoNotOptimize(ereignisse.load());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WarteschlangeEreignisse)->Unit(benchmark::kMillisecond);

// The same 1000 hand-offs to one worker over a bare condition variable.
void BM_NackteUebergaben(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> reihe;
    int erledigt = 0;
    bool ende = false;
    std::thread arbeiter([&] {
      std::unique_lock l(m);
      for (;;) {
        cv.wait(l, [&] { return !reihe.empty() || ende; });
        if (reihe.empty() && ende) return;
        reihe.erase(reihe.begin());
        ++erledigt;
        cv.notify_all();
      }
    });
    for (int i = 0; i < 1000; ++i) {
      std::lock_guard l(m);
      reihe.push_back(i);
      cv.notify_all();
    }
    {
      std::unique_lock l(m);
      cv.wait(l, [&] { return erledigt == 1000; });
      ende = true;
      cv.notify_all();
    }
    arbeiter.join();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_NackteUebergaben)->Unit(benchmark::kMillisecond);

// Publishing when every number up to 9999 but the last is taken.
void BM_VeroeffentlichenNachVollerReihe(benchmark::State& state) {
  const fs::path d = daten.wurzel / "voll";
  fs::create_directories(d);
  const fs::path quelle = d / "Clip.mov";
  schreiben(quelle, "q");
  for (int nr = 1; nr < k::ausgabe::MAX_VERSUCHE - 1; ++nr) schreiben(k::ausgabe::kandidat(quelle, "", ".mp4", nr), "");
  const fs::path letzter = k::ausgabe::kandidat(quelle, "", ".mp4", k::ausgabe::MAX_VERSUCHE - 1);
  for (auto _ : state) {
    k::ausgabe::Ausgabe a(quelle, ".mp4");
    a.mit([&] { schreiben(*a.teil(), "neu"); });
    state.PauseTiming();
    fs::remove(letzter);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VeroeffentlichenNachVollerReihe)->Unit(benchmark::kMillisecond);

}  // namespace
