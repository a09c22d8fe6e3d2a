// One frame of the pill into an ARGB32 image, per capsule state and per card
// skin, at device pixel ratio 1 and 2; each reported as its share of a 16 ms
// frame budget (budget_share 1.0 = the whole budget). And the skin picker's
// thumbnail of every skin, at the picker's default size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <chrono>
#include <memory>
#include <string>

#include "overlays/pill/pill.h"
#include "overlays/pill/skins/katalog.h"

namespace {

using quorvel::ui::pill::Pill;
using quorvel::ui::pill::Umgebung;
using quorvel::ui::pill::Zeit;
namespace skins = quorvel::ui::pill::skins;

constexpr double BUDGET_S = 0.016;

QApplication& anwendung() {
  static int argc = 1;
  static char name[] = "pill_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// A clock that stands still where the bench puts it, so a frame shows the
// same moment however long the measuring takes; delayed steps never run.
class StehendeZeit final : public Zeit {
 public:
  double jetzt() override { return t; }
  void einmal(int, QObject*, std::function<void()>) override {}
  double t = 1'750'000'000.0;
};

// A pill that has run the synthetic voice for a while (levels, bands and
// onsets set), past its entrance, then put into `state`.
std::unique_ptr<Pill> bereite(const std::string& skin_id, const std::string& state,
                              const std::shared_ptr<StehendeZeit>& zeit) {
  anwendung();
  Umgebung u = quorvel::ui::pill::programm_umgebung();
  u.zeit = zeit;
  u.zufall_saat = 7;
  auto pill = std::make_unique<Pill>(u);
  pill->set_skin(skin_id);
  pill->demo(60.0);
  zeit->t += 1.0;
  QElapsedTimer lauf;
  lauf.start();
  while (lauf.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
  if (state != "listening") pill->set_state(state);
  // Recognition is where a progress bar shows.
  if (state == "transcribing") pill->set_progress(2, 5);
  return pill;
}

void frame(benchmark::State& st, const std::string& skin_id, const std::string& state, int ratio) {
  auto zeit = std::make_shared<StehendeZeit>();
  std::unique_ptr<Pill> pill = bereite(skin_id, state, zeit);
  QImage bild(pill->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  bild.setDevicePixelRatio(ratio);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    bild.fill(Qt::transparent);
    pill->render(&bild, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(bild.constBits());
  }
  const std::chrono::duration<double> dauer = std::chrono::steady_clock::now() - start;
  st.counters["budget_share"] = dauer.count() / static_cast<double>(st.iterations()) / BUDGET_S;
  pill->set_state("idle");
}

// A whole thumbnail: its own pill, the warm-up frames and the final render.
void thumbnail(benchmark::State& st, const std::string& skin_id) {
  anwendung();
  Umgebung u = quorvel::ui::pill::programm_umgebung();
  u.zeit = std::make_shared<StehendeZeit>();
  for (auto _ : st) benchmark::DoNotOptimize(Pill::make_thumbnail(skin_id, 150, 56, "solid", std::nullopt, u));
}

const bool registriert = [] {
  for (const skins::Skin& sk : skins::SKINS()) {
    benchmark::RegisterBenchmark(("thumbnail/" + sk.id).c_str(),
                                 [id = sk.id](benchmark::State& st) { thumbnail(st, id); })
        ->Unit(benchmark::kMillisecond);
  }
  for (int ratio : {1, 2}) {
    for (const char* state : {"listening", "loading", "transcribing", "inserting", "done"}) {
      benchmark::RegisterBenchmark(("capsule/" + std::string(state) + "/dpr" + std::to_string(ratio)).c_str(),
                                   [state, ratio](benchmark::State& st) { frame(st, "capsule", state, ratio); });
    }
    for (const skins::Skin& sk : skins::SKINS()) {
      if (sk.mode == "capsule") continue;
      benchmark::RegisterBenchmark(("card/" + sk.id + "/dpr" + std::to_string(ratio)).c_str(),
                                   [id = sk.id, ratio](benchmark::State& st) { frame(st, id, "listening", ratio); });
    }
  }
  return true;
}();

}  // namespace
