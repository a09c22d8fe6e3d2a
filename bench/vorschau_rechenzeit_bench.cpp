// The live preview's own processor time at 12 frames a second on the X11
// road: the preview thread's processor time over the wall time of a run of
// a few seconds, goal below 0.1 of one core ("anteil"). Once on a still
// screen, once on a screen that changes every 50 ms. Needs an X server:
// DISPLAY names it (Xvfb -screen 0 2560x1440x24 gives the big case).
#include <benchmark/benchmark.h>

// Qt before Xlib, whose macros break its headers.
#include "sessions/screen/vorschau_qt/vorschau_faden.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace quorvel::bildschirm_vorschau;

constexpr double LAUF_S = 6.0;

void lauf(benchmark::State& state, bool wechselnd) {
  const char* display = std::getenv("DISPLAY");
  Display* d = display ? XOpenDisplay(display) : nullptr;
  if (!d) {
    state.SkipWithError("no X display: set DISPLAY");
    return;
  }
  for (auto _ : state) {
    std::atomic<double> cpu_zuletzt{0.0};
    std::atomic<long> bilder{0};
    Umgebung u;
    u.auf_bild = [&](const QImage&) { ++bilder; };
    u.auf_status = [](const std::string&, const std::string&) {};
    // Called on the preview thread before and after each grab.
    u.cpu = [&] {
      const double t = faden_cpu_s();
      cpu_zuletzt.store(t);
      return t;
    };
    auto faden = VorschauFaden::erzeuge(u);
    std::atomic<bool> halt{false};
    std::thread maler([&] {
      const Window root = DefaultRootWindow(d);
      unsigned long farbe = 0x204060;
      while (wechselnd && !halt.load()) {
        XSetWindowBackground(d, root, farbe ^= 0x00FF00);
        XClearWindow(d, root);
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    const auto start = std::chrono::steady_clock::now();
    faden->setze(true, std::nullopt, 12.0, Welt{true, {{100, 100, 900, 700}}}, 0x0D0807u);
    std::this_thread::sleep_for(std::chrono::duration<double>(LAUF_S));
    const double wand = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_zuletzt.load();
    faden->beenden();
    halt.store(true);
    maler.join();
    state.SetIterationTime(wand);
    state.counters["anteil"] = cpu / wand;
    state.counters["ziel"] = RECHEN_ZIEL;
    state.counters["bilder_s"] = static_cast<double>(bilder.load()) / wand;
    state.counters["rate"] = faden->rate_jetzt();
  }
  XCloseDisplay(d);
}

void BM_PreviewCpuStillScreen(benchmark::State& state) { lauf(state, false); }
void BM_PreviewCpuChangingScreen(benchmark::State& state) { lauf(state, true); }
BENCHMARK(BM_PreviewCpuStillScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PreviewCpuChangingScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
