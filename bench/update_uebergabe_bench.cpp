// The update hand-over's capture and write (photograph of the overlay's
// rest laid over a window photograph, the picture and its description
// written) at 1440p and 4K, against a bare item grab of the same window in
// the same run. The writer gets 950 ms of the update's deadline: both rows
// report their time as `ms` next to that budget. Run with
// QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software, or under Xvfb.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ui/shell/update_uebergabe.h"

namespace fs = std::filesystem;
namespace uebergabe = quorvel::ui_qml::update_uebergabe;

namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "update_uebergabe_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* a = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    return new QGuiApplication(argc, argv);
  }();
  return *a;
}

// A window of the given physical size with an overlay standing in its
// hand-over state, its rest painting a background and a little content.
constexpr const char* QML = R"(
import QtQuick
import QtQuick.Window
Window {
  color: "#203040"
  Repeater {
    model: 40
    Rectangle { x: (index * 97) % parent.width; y: (index * 53) % parent.height; width: 120; height: 40
                color: Qt.rgba(index / 40, 0.4, 0.6, 1) }
  }
  Item {
    objectName: "updateApplyOverlay"
    anchors.fill: parent
    property bool imBild: true
    property bool uebergabe: true
    property real weg: 1
    property Item uebergabeRest: rest
    function uebergabeDaten() { return { grund: "#07080d", ringMitteX: 400, ringMitteY: 300, ringRadius: 60,
                                         satzX: 100, satzY: 400, satzB: 600, satzH: 30, satzText: "Einen Moment",
                                         satzPx: 16, satzFarbe: "#ffffff" } }
    Rectangle {
      id: rest; anchors.centerIn: parent; width: parent.width / 2; height: parent.height / 2; color: "#07080d"
      Text { anchors.centerIn: parent; text: "Quorvel wird aktualisiert"; color: "white"; font.pixelSize: 32 }
    }
  }
}
)";

struct Fenster {
  // The application before the engine.
  QGuiApplication& a = app();
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> win;
  QQuickItem* overlay = nullptr;
  fs::path ordner;

  Fenster(int breite, int hoehe) {
    QQmlComponent c(&engine);
    c.setData(QML, QUrl());
    win.reset(qobject_cast<QQuickWindow*>(c.create()));
    if (!win) return;
    win->resize(breite, hoehe);
    win->show();
    QEventLoop warten;
    QObject::connect(win.get(), &QQuickWindow::frameSwapped, &warten, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(10000, &warten, &QEventLoop::quit);
    warten.exec();
    overlay = win->findChild<QQuickItem*>("updateApplyOverlay");
    std::string muster = (fs::temp_directory_path() / "quorvel-mess-uebergabe-XXXXXX").string();
    ordner = ::mkdtemp(muster.data());
  }
  ~Fenster() {
    std::error_code ec;
    if (!ordner.empty()) fs::remove_all(ordner, ec);
  }
};

void schreiben(benchmark::State& state) {
  Fenster f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!f.overlay) return state.SkipWithError("no window");
  double summe_ms = 0;
  for (auto _ : state) {
    QEventLoop warten;
    bool geschrieben = false;
    uebergabe::Optionen o;
    o.frist_ms = 10000;
    o.fertig = [&](const std::optional<fs::path>& pfad) {
      geschrieben = pfad.has_value();
      warten.quit();
    };
    const auto anfang = std::chrono::steady_clock::now();
    if (!uebergabe::schreiben(f.overlay, f.ordner, std::move(o))) return state.SkipWithError("not started");
    warten.exec();
    summe_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
    if (!geschrieben) return state.SkipWithError("nothing written");
  }
  state.counters["ms"] = summe_ms / static_cast<double>(state.iterations());
  state.counters["budget_ms"] = 950;
}

void bares_foto(benchmark::State& state) {
  Fenster f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!f.overlay) return state.SkipWithError("no window");
  double summe_ms = 0;
  for (auto _ : state) {
    const auto anfang = std::chrono::steady_clock::now();
    QSharedPointer<QQuickItemGrabResult> foto = f.win->contentItem()->grabToImage();
    if (!foto) return state.SkipWithError("grab refused");
    QEventLoop warten;
    QObject::connect(foto.data(), &QQuickItemGrabResult::ready, &warten, &QEventLoop::quit);
    warten.exec();
    benchmark::DoNotOptimize(foto->image().constBits());
    summe_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
  }
  state.counters["ms"] = summe_ms / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(schreiben)->Args({2560, 1440})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bares_foto)->Args({2560, 1440})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
