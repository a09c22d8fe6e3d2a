// A 60 s streamed dictation on the simulated desktop: per piece, the time
// from the end of its recognition to its text in the field. The engine
// answers at once; the road types each portion before it cuts and
// recognises the next piece, so the gap from one answer to the next call
// (and from the last answer to the end of the run) is the road's own time
// per piece, typing included.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "app/controller/controller.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "sofort_erkenner.h"

namespace {

using Uhr = std::chrono::steady_clock;
constexpr int SR = 16000;
constexpr int SAETZE = 12;

// Twelve sentences of 4.2 s with a pause of 0.8 s after each.
std::vector<float> diktat() {
  std::vector<float> ton;
  for (int i = 0; i < SAETZE; ++i) {
    for (int k = 0; k < static_cast<int>(4.2 * SR); ++k) {
      ton.push_back(0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * k / SR)));
    }
    ton.insert(ton.end(), static_cast<std::size_t>(0.8 * SR), 0.0f);
  }
  return ton;
}

// The road's time from each answer to the next call, added up.
class Strasse {
 public:
  void antwort() {
    const auto jetzt = Uhr::now();
    if (antwort_) summe_ += jetzt - *antwort_;
    antwort_ = Uhr::now();
  }
  // Until the end of the run; then starts afresh.
  Uhr::duration abschliessen() {
    if (antwort_) summe_ += Uhr::now() - *antwort_;
    antwort_.reset();
    return std::exchange(summe_, Uhr::duration{});
  }

 private:
  std::optional<Uhr::time_point> antwort_;
  Uhr::duration summe_{};
};

void BM_StreamedMinutePerPiece(benchmark::State& state) {
  // Data folders of the measured controller: never the user's own.
  std::string muster = (std::filesystem::temp_directory_path() / "quorvel-strom-bench-XXXXXX").string();
  const std::filesystem::path wurzel = ::mkdtemp(muster.data());
  for (const char* name : {"HOME", "APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    std::filesystem::create_directories(wurzel / name);
    ::setenv(name, (wurzel / name).c_str(), 1);
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "strom_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  auto desk = std::make_shared<quorvel::platform::sim::Desktop>();
  quorvel::platform::SimulatedDesktopScope scope{desk};
  const auto fenster = desk->add_window({.class_name = "Notiz", .takes_text = false});
  const auto feld = desk->add_window({.parent = fenster, .style = quorvel::platform::ES_MULTILINE});
  desk->user_activates(fenster);
  desk->set_focus_child(fenster, feld);

  auto b = quorvel::controller::programm_bausteine();
  Strasse strasse;
  b.verwaltung.build_engine = [&](const quorvel::config::Quelle&) {
    return std::make_unique<quorvel::bench::Sofort>([&] { strasse.antwort(); });
  };
  b.legal_guard = [] { return true; };
  b.hotkeys = [](const std::string& ptt, const std::string& toggle) {
    return std::make_unique<quorvel::hotkeys::GlobalHotkeys>(ptt, toggle, quorvel::hotkeys::Umgebung{});
  };
  b.verwaltung.reoptimize_after_hw_change = [](quorvel::controller::Controller&) {};
  b.verwaltung.sync_account_settings = [](quorvel::controller::Controller&) {};
  auto cfg = std::make_unique<quorvel::config::Config>();
  cfg->set("ausgabeweg", "fliessend");
  quorvel::controller::Controller c(app, std::move(cfg), b);

  const auto ton = std::make_shared<const quorvel::audio::TakeTon>(quorvel::audio::TakeTon{diktat(), nullptr});
  Uhr::duration summe{};
  for (auto _ : state) {
    desk->set_text(feld, "");
    c._diktatlauf_beginnen();
    c._transcribe_streaming(ton, 60.0, nullptr, true);
    summe += strasse.abschliessen();
  }
  state.counters["ms_je_stueck"] = benchmark::Counter(
      std::chrono::duration<double, std::milli>(summe).count() / SAETZE, benchmark::Counter::kAvgIterations);
  std::filesystem::remove_all(wurzel);
}
BENCHMARK(BM_StreamedMinutePerPiece)->Unit(benchmark::kMillisecond);

}  // namespace
