// Where the resident memory of a start goes: the whole program runs in this
// process, offscreen, in fresh data folders without a model, and
// /proc/self/smaps_rollup is read at points of the start (before the Qt
// application, once it stands, once the controller stands, once the first
// window is exposed, and at rest five seconds later). At rest the mappings
// of /proc/self/smaps are summed by file, so the libraries touched, the
// fonts and catalogues read and the heap show apart. The figure to compare
// with the goal (80 MB) is the program's own in start_bench; this one says
// what it is made of.
#include <unistd.h>

#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/anlauf/anwendung.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptfenster.h"
#include "app/start/einstieg.h"
#include "daten_ordner.h"
#include "programm_im_kind.h"
#include "spitzenspeicher.h"
#include "ui/shell/window.h"

namespace {

struct Rollup {
  double rss_mb = 0, anon_mb = 0, datei_mb = 0;
};

double kb_feld(const std::string& zeile) { return std::strtod(zeile.c_str() + zeile.find(':') + 1, nullptr) / 1024.0; }

Rollup rollup() {
  std::ifstream datei("/proc/self/smaps_rollup");
  Rollup r;
  std::string zeile;
  while (std::getline(datei, zeile)) {
    if (zeile.starts_with("Rss:")) r.rss_mb = kb_feld(zeile);
    if (zeile.starts_with("Anonymous:")) r.anon_mb = kb_feld(zeile);
  }
  r.datei_mb = r.rss_mb - r.anon_mb;
  return r;
}

std::vector<std::pair<std::string, Rollup>>& punkte() {
  static std::vector<std::pair<std::string, Rollup>> p;
  return p;
}

void punkt(const std::string& name) { punkte().emplace_back(name, rollup()); }

void bericht() {
  std::printf("%-34s %9s %9s %9s\n", "Punkt", "rss_mb", "anon_mb", "datei_mb");
  for (const auto& [name, r] : punkte()) {
    std::printf("%-34s %9.1f %9.1f %9.1f\n", name.c_str(), r.rss_mb, r.anon_mb, r.datei_mb);
  }
  std::vector<std::pair<double, std::string>> liste;
  double schriften = 0, kataloge = 0;
  for (const auto& [wo, mb] : quorvel::bench::nach_abbildung()) {
    liste.emplace_back(mb, wo);
    if (wo.find("/fonts/") != std::string::npos || wo.ends_with(".ttf") || wo.ends_with(".otf")) schriften += mb;
    if (wo.find("/translations/") != std::string::npos || wo.ends_with(".qm")) kataloge += mb;
  }
  std::sort(liste.rbegin(), liste.rend());
  std::printf("\nAt rest by mapping (largest first, at least 0.5 MB):\n");
  for (const auto& [mb, wo] : liste) {
    if (mb >= 0.5) std::printf("%9.1f MB  %s\n", mb, wo.c_str());
  }
  std::printf("\nfont files mapped: %.1f MB, catalogue files mapped: %.1f MB\n", schriften, kataloge);
}

int messen(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  const quorvel::bench::DatenOrdner ordner("speicher-anlauf");
  return quorvel::bench::im_kind([&] { return messen(argc, argv); });
}

namespace {

int messen(int argc, char** argv) {
  quorvel::bench::programm_umgebung();
  quorvel::ui_qml::_set_qml_dir_for_tests(std::filesystem::path(QUORVEL_QML_BUILD));
  punkt("vor der Qt-Anwendung");
  quorvel::anlauf::StartApplication app(argc, argv);
  punkt("Qt-Anwendung steht");
  bool controller_gesehen = false;
  auto* takt = new QTimer(&app);
  QObject::connect(takt, &QTimer::timeout, &app, [&] {
    auto* c = quorvel::controller::Controller::laufend();
    if (c && !controller_gesehen) {
      controller_gesehen = true;
      punkt("Controller steht");
    }
    if (!c || !c->window()) return;
    QQuickWindow* fenster = c->window()->hauptfenster_wenn_geladen();
    if (!fenster) fenster = c->window()->welcome();
    if (!fenster || !fenster->isExposed()) return;
    takt->stop();
    punkt("erstes Fenster sichtbar");
    QTimer::singleShot(5000, &app, [] {
      punkt("in Ruhe (5 s danach)");
      bericht();
      std::fflush(stdout);
      QApplication::quit();
    });
  });
  takt->start(10);
  char* programm_argv[] = {argv[0], nullptr};
  int programm_argc = 1;
  return quorvel::start::einstieg(programm_argc, programm_argv, {&app, nullptr});
}

}  // namespace
