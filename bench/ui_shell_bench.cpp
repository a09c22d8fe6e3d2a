// The main window's start to its first presented frame (the window object
// built, Main.qml shown) against an empty QML window shown to its first
// frame in the same run; and one page switch in Main.qml to the next
// presented frame against loading that page into an empty window. Run with
// QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software, or under Xvfb.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>

#include "app/fenster/hauptfenster.h"

namespace fs = std::filesystem;

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "ui_shell_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    // The window object writes into the data folders: a throwaway one.
    std::string muster = (fs::temp_directory_path() / "quorvel-mess-shell-XXXXXX").string();
    const fs::path wurzel = ::mkdtemp(muster.data());
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "QUORVEL_APPDATA"}) {
      fs::create_directories(wurzel / name);
      ::setenv(name, (wurzel / name).c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Waits for the window's next presented frame; false when none came within
// the bound (the run is then reported, not hung).
bool naechstes_bild(QQuickWindow& fenster, const std::function<void()>& ausloesen) {
  QEventLoop schleife;
  bool gekommen = false;
  auto v = QObject::connect(&fenster, &QQuickWindow::frameSwapped, &schleife, [&] {
    gekommen = true;
    schleife.quit();
  }, Qt::QueuedConnection);
  QTimer::singleShot(5000, &schleife, &QEventLoop::quit);
  ausloesen();
  if (!gekommen) schleife.exec();
  QObject::disconnect(v);
  return gekommen;
}

// The build's QML folder with two fixture pages, until real pages exist.
const fs::path& qml_mit_seiten() {
  static const fs::path ordner = [] {
    fs::path ziel = fs::temp_directory_path() / "quorvel_shell_bench_qml";
    fs::remove_all(ziel);
    fs::copy(QUORVEL_QML_BUILD, ziel, fs::copy_options::recursive);
    fs::create_directories(ziel / "pages");
    for (const char* name : {"SeiteA", "SeiteB"}) {
      std::ofstream(ziel / "pages" / (std::string(name) + ".qml"))
          << "import QtQuick\nFlow {\n  anchors.fill: parent\n"
             "  Repeater { model: 300; Rectangle { width: 40; height: 24; color: index % 2 ? \"#223\" : \"#332\"\n"
             "    Text { anchors.centerIn: parent; text: index; color: \"white\" } } }\n}\n";
    }
    quorvel::ui_qml::_set_qml_dir_for_tests(ziel);
    return ziel;
  }();
  return ordner;
}

void BM_hauptfenster_zum_ersten_bild(benchmark::State& state) {
  app();
  qml_mit_seiten();
  int ohne_bild = 0;
  for (auto _ : state) {
    quorvel::fenster::Hauptfenster fenster;
    QQuickWindow* win = fenster.win();
    if (!naechstes_bild(*win, [&] { fenster.show(); })) ++ohne_bild;
    state.PauseTiming();
    fenster._teardown();
    state.ResumeTiming();
  }
  state.counters["ohne_bild"] = ohne_bild;
}
BENCHMARK(BM_hauptfenster_zum_ersten_bild)->Unit(benchmark::kMillisecond);

void BM_leeres_fenster_zum_ersten_bild(benchmark::State& state) {
  app();
  int ohne_bild = 0;
  for (auto _ : state) {
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Window\nWindow { width: 1100; height: 720 }\n");
    auto* win = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!win || !naechstes_bild(*win, [&] { win->show(); })) ++ohne_bild;
  }
  state.counters["ohne_bild"] = ohne_bild;
}
BENCHMARK(BM_leeres_fenster_zum_ersten_bild)->Unit(benchmark::kMillisecond);

void BM_seitenwechsel_im_hauptfenster(benchmark::State& state) {
  app();
  qml_mit_seiten();
  quorvel::fenster::Hauptfenster fenster;
  QQuickWindow* win = fenster.win();
  naechstes_bild(*win, [&] { fenster.show(); });
  bool a = false;
  int ohne_bild = 0;
  for (auto _ : state) {
    a = !a;
    if (!naechstes_bild(*win, [&] { win->setProperty("page", a ? "SeiteA" : "SeiteB"); })) ++ohne_bild;
  }
  state.counters["ohne_bild"] = ohne_bild;
  fenster._teardown();
}
BENCHMARK(BM_seitenwechsel_im_hauptfenster)->Unit(benchmark::kMillisecond);

void BM_seite_in_leeres_fenster(benchmark::State& state) {
  app();
  const fs::path seiten = qml_mit_seiten() / "pages";
  QQmlApplicationEngine engine;
  engine.loadData("import QtQuick\nimport QtQuick.Window\n"
                  "Window { id: w; width: 1100; height: 720; property url seite\n"
                  "  Loader { anchors.fill: parent; source: w.seite } }\n");
  auto* win = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
  naechstes_bild(*win, [&] { win->show(); });
  bool a = false;
  int ohne_bild = 0;
  for (auto _ : state) {
    a = !a;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString((seiten / (a ? "SeiteA.qml" : "SeiteB.qml")).string()));
    if (!naechstes_bild(*win, [&] { win->setProperty("seite", url); })) ++ohne_bild;
  }
  state.counters["ohne_bild"] = ohne_bild;
}
BENCHMARK(BM_seite_in_leeres_fenster)->Unit(benchmark::kMillisecond);

}  // namespace
