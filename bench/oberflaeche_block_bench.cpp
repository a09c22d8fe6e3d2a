// The longest block of the interface thread while a user starts the
// program, signs in, lets a sync with a full history and three years of
// statistics arrive, saves the settings page, opens every page, ends a
// dictation and quits. A frame is 16 ms: the pill, the light ring and the pages
// animate on this thread, so every stretch longer than that is a frame the
// user sees standing (goal: none over 16 ms).
//
// The whole program runs in this process, offscreen, in data folders of its
// own, on an application whose event delivery is timed: a block is the time
// between two points where the thread was back in the event machinery (an
// event begins or ends, the loop goes to sleep or wakes). Waiting for events
// is not counted. Per step the bench prints the longest block with the event
// it belonged to, how many blocks were over 16 ms and how many settings
// saves (each flushed to disk) ran on the thread; the breakdown is the list
// of the longest places over all steps.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/account.h"
#include "account/signatur_ring.h"
#include "account/sync/sync.h"
#include "account/konto_sync.h"
#include "account/sync/merge_history.h"
#include "app/anlauf/anwendung.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptfenster.h"
#include "app/start/einstieg.h"
#include "ui/shell/window.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "daten_ordner.h"
#include "programm_im_kind.h"
#include "fake_server/konto_server.h"
#include "records/history/history.h"
#include "records/stats.h"
#include "records/stats_abgleich.h"

namespace {

using Json = nlohmann::ordered_json;
using Uhr = std::chrono::steady_clock;
using quorvel::controller::Controller;
using quorvel::fenster::Hauptbruecke;

constexpr double ZIEL_MS = 16.0;

struct Schritt {
  std::string name;
  double laengster_ms = 0;
  std::string wo;
  long long ueber_ziel = 0;
  // Settings saves on the interface thread (each one flushes to disk).
  long long speicherungen = 0;
};

// The thread's points in the event machinery and the stretches between.
class Messung {
 public:
  void schritt(const std::string& name) {
    schritte_.push_back(Schritt{name, 0.0, {}, 0, 0});
    letzter_ = Uhr::now();
    ruhend_ = false;
  }
  // A point: the stretch since the last one was work of `wo`, unless the
  // thread was asleep in between.
  void punkt(const std::string& wo) {
    const auto jetzt = Uhr::now();
    if (!ruhend_ && !schritte_.empty()) {
      const double ms = std::chrono::duration<double, std::milli>(jetzt - letzter_).count();
      Schritt& s = schritte_.back();
      if (ms > s.laengster_ms) {
        s.laengster_ms = ms;
        s.wo = wo;
      }
      if (ms > ZIEL_MS) {
        ++s.ueber_ziel;
        auto& o = orte_[s.name + ": " + wo];
        o = std::max(o, ms);
      }
    }
    ruhend_ = false;
    letzter_ = jetzt;
  }
  void schlaeft() {
    punkt("Ereignisschleife");
    ruhend_ = true;
  }
  void erwacht() {
    ruhend_ = false;
    letzter_ = Uhr::now();
  }
  void gespeichert() {
    if (!schritte_.empty()) ++schritte_.back().speicherungen;
  }
  const std::vector<Schritt>& schritte() const { return schritte_; }
  const std::map<std::string, double>& orte() const { return orte_; }

 private:
  std::vector<Schritt> schritte_;
  std::map<std::string, double> orte_;
  Uhr::time_point letzter_ = Uhr::now();
  bool ruhend_ = false;
};

Messung& messung() {
  static Messung m;
  return m;
}

std::string beschreibung(QObject* empfaenger, QEvent* ereignis) {
  std::string wo = empfaenger ? empfaenger->metaObject()->className() : "?";
  if (empfaenger && !empfaenger->objectName().isEmpty()) wo += "(" + empfaenger->objectName().toStdString() + ")";
  return wo + " Ereignis " + std::to_string(static_cast<int>(ereignis->type()));
}

// The program's application with its event delivery timed. A stretch that
// ends where an event begins belongs to the event around it (or to the
// start's code outside any event); one that ends where an event ends is
// that event's own handler.
class MessApp : public quorvel::anlauf::StartApplication {
 public:
  using StartApplication::StartApplication;
  bool notify(QObject* empfaenger, QEvent* ereignis) override {
    // Every thread with an event loop delivers through here; only the
    // interface thread's events are measured, and the measurement's state
    // is that thread's alone.
    if (QThread::currentThread() != thread()) return StartApplication::notify(empfaenger, ereignis);
    const std::string wo = beschreibung(empfaenger, ereignis);
    messung().punkt(stapel_.empty() ? std::string("ausserhalb eines Ereignisses") : stapel_.back());
    stapel_.push_back(wo);
    const bool ok = StartApplication::notify(empfaenger, ereignis);
    stapel_.pop_back();
    messung().punkt(wo);
    return ok;
  }

 private:
  std::vector<std::string> stapel_;
};

// The data sync's answer: ten thousand dictations of the account and
// three years of days of two devices.
Json server_daten() {
  Json items = Json::array();
  for (int i = 0; i < 10000; ++i) {
    items.push_back(Json{{"ts", 1.7e9 + i * 30.0},
                         {"text", "Vom Server " + std::to_string(i)},
                         {"language", "de"},
                         {"duration", 3.0},
                         {"words", 3}});
  }
  Json tage = Json::object();
  const auto start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
  for (int i = 0; i < 3 * 365; ++i) {
    const std::chrono::year_month_day d{start + std::chrono::days{i}};
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    tage[name] = Json{{"w", 120}, {"d", 4}, {"s", 22.5},
                      {"g", {{"A", {{"w", 100}, {"d", 3}, {"s", 20.5}}}, {"B", {{"w", 20}, {"d", 1}, {"s", 2.0}}}}}};
  }
  return Json{{quorvel::account::sync::BUENDEL_HISTORY, {{"items", items}, {"trash", Json::array()}}},
              {quorvel::account::sync::BUENDEL_STATS, {{"days", tage}}}};
}

void bericht() {
  std::printf("%-28s %12s  %8s  %10s  %s\n", "Schritt", "laengster_ms", "ueber_16", "speichern", "wo");
  bool erreicht = true;
  for (const Schritt& s : messung().schritte()) {
    std::printf("%-28s %12.1f  %8lld  %10lld  %s\n", s.name.c_str(), s.laengster_ms, s.ueber_ziel, s.speicherungen,
                s.wo.c_str());
    erreicht = erreicht && s.laengster_ms <= ZIEL_MS;
  }
  std::vector<std::pair<double, std::string>> orte;
  for (const auto& [wo, ms] : messung().orte()) orte.emplace_back(ms, wo);
  std::sort(orte.rbegin(), orte.rend());
  std::printf("\nBlocks over %.0f ms by place (longest first):\n", ZIEL_MS);
  for (const auto& [ms, wo] : orte) std::printf("%10.1f ms  %s\n", ms, wo.c_str());
  std::printf("\nziel_ms=%.0f erreicht=%s\n", ZIEL_MS, erreicht ? "ja" : "nein");
}

// The steps, each started once the one before has settled: a fixed rest
// after each, so what its workers hand back later still counts to it.
class Ablauf {
 public:
  explicit Ablauf(QApplication& app) : app_(app) {
    messung().schritt("Start");
    warten([this] { return fenster() != nullptr && fenster()->isExposed(); }, [this] { ruhe(3000, [this] { anmelden(); }); });
  }

 private:
  QQuickWindow* fenster() {
    Controller* c = Controller::laufend();
    return c && c->window() ? c->window()->hauptfenster_wenn_geladen() : nullptr;
  }
  Hauptbruecke* bruecke() {
    Controller* c = Controller::laufend();
    return c && c->window() ? c->window()->backend() : nullptr;
  }

  void warten(std::function<bool()> bedingung, std::function<void()> dann, int frist_ms = 60000) {
    auto* t = new QTimer(&app_);
    auto seit = std::make_shared<Uhr::time_point>(Uhr::now());
    QObject::connect(t, &QTimer::timeout, &app_, [this, t, seit, bedingung, dann, frist_ms] {
      if (bedingung()) {
        t->deleteLater();
        dann();
      } else if (Uhr::now() - *seit > std::chrono::milliseconds(frist_ms)) {
        t->deleteLater();
        abbrechen(("step " + messung().schritte().back().name + " did not end").c_str());
      }
    });
    t->start(20);
  }
  void ruhe(int ms, std::function<void()> dann) { QTimer::singleShot(ms, &app_, std::move(dann)); }

  void anmelden() {
    Hauptbruecke* b = bruecke();
    if (!b) return abbrechen("no main bridge");
    messung().schritt("Anmeldung");
    quorvel::signatur_ring::setze_schluessel({ring_.public_b64()});
    b->set_settings_upload([](const Json&, long long) { return true; });
    b->set_server_me([] { return Json{{"ok", true}}; });
    b->set_anmelde_dienste(
        [this](const std::string& email, const std::string&, const std::string&) {
          quorvel::account::AccountState st;
          st.status = "active";
          st.email = email;
          st.access_token = ring_.token({{"sub", "u-bench"}, {"sid", "s-bench"}, {"exp", 4.0e9}});
          st.refresh_token = "r-bench";
          quorvel::account::save_state(st);
          return st;
        },
        {}, {});
    auto fertig = std::make_shared<bool>(false);
    QObject::connect(b, &Hauptbruecke::loginCompleted, &app_, [fertig] { *fertig = true; });
    b->loginSubmit("bench@example.org", "geheim");
    warten([fertig] { return *fertig; }, [this] { ruhe(2000, [this] { abgleichen(); }); });
  }

  // The sync's own run; then its data as the run handles them: the bundles
  // taken on this thread, the answer merged with them on the run's worker,
  // the result queued back to this thread and applied.
  void abgleichen() {
    Hauptbruecke* b = bruecke();
    messung().schritt("Abgleich");
    auto fertig = std::make_shared<bool>(false);
    QObject::connect(b, &Hauptbruecke::settingsSyncFinished, &app_, [fertig] { *fertig = true; });
    b->_sync_settings();
    warten([fertig] { return *fertig; }, [this, b] {
      const auto& verlauf = Controller::laufend()->history();
      const auto statistik = quorvel::stats::get();
      auto stand = std::make_shared<const Json>(
          Json{{"history", {{"items", Json(verlauf.raw_items())}, {"trash", Json(verlauf.raw_trash())}}},
               {"stats", {{"days", statistik ? statistik->raw_days() : Json::object()}}}});
      arbeiter_ = std::jthread([b, stand] {
        namespace sync = quorvel::account::sync;
        auto daten = std::make_shared<const Json>(server_daten());
        auto vor = std::make_shared<Json>(Json::object());
        const auto grenzen = quorvel::history::aktuelle_grenzen();
        (*vor)["history"] = Json{{"stand", (*stand)["history"]},
                                 {"grenzen", {grenzen.first, grenzen.second}},
                                 {"ergebnis", sync::merge_history_bundle((*stand)["history"], (*daten)["history"], grenzen)}};
        (*vor)["stats"] = Json{{"stand", (*stand)["stats"]},
                               {"ergebnis", quorvel::stats::abgleich::merge_stats_bundle((*stand)["stats"], (*daten)["stats"])}};
        QMetaObject::invokeMethod(
            b, [b, daten, vor] { b->_apply_data_sync(*daten, Json::array({sync::BUENDEL_STATS}), *vor); },
            Qt::QueuedConnection);
      });
      ruhe(4000, [this] { speichern(); });
    });
  }

  void speichern() {
    Hauptbruecke* b = bruecke();
    messung().schritt("Einstellungen speichern");
    QVariantMap satz = b->loadSettings().toMap();
    // A save must not touch this machine's autostart.
    satz.remove(QStringLiteral("autostart"));
    satz[QStringLiteral("sound_theme")] = QStringLiteral("tropfen");
    b->saveSettings(satz);
    ruhe(2000, [this] { seite(0); });
  }

  void seite(std::size_t i) {
    static const std::vector<const char*> SEITEN{"Verlauf", "Woerterbuch", "Text",   "Rangliste", "Battle", "Abzeichen",
                                                 "Avatar",  "Konto",       "Einstellungen", "Lizenzen", ""};
    if (i >= SEITEN.size()) return diktat();
    messung().schritt(std::string("Seite ") + (*SEITEN[i] ? SEITEN[i] : "Start"));
    fenster()->setProperty("page", QString::fromUtf8(SEITEN[i]));
    ruhe(1500, [this, i] { seite(i + 1); });
  }

  // What the interface thread does with a finished dictation. The entry in
  // the history, the words booked and the result announced are the
  // dictation worker's work, as in the program; this thread handles what
  // that queues to it.
  void diktat() {
    messung().schritt("Diktat");
    Controller* c = Controller::laufend();
    if (arbeiter_.joinable()) arbeiter_.join();
    arbeiter_ = std::jthread(
        [c] { c->_record_result("Ein kurzes Diktat mit ein paar Woertern darin.", "de", 4.2, std::nullopt, true); });
    ruhe(2000, [] {
      // The quit sequence takes the windows down: a row of its own, not
      // part of the dictation's.
      messung().schritt("Beenden");
      QApplication::quit();
    });
  }

  // A step that never ends leaves the program's quit sequence nothing to
  // finish: the figures so far, then out.
  static void abbrechen(const char* grund) {
    std::fprintf(stderr, "%s\n", grund);
    bericht();
    std::fflush(stdout);
    std::_Exit(1);
  }

  QApplication& app_;
  quorvel::testing::TestRing ring_;
  std::jthread arbeiter_;
};

int messen(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  const quorvel::bench::DatenOrdner ordner("oberflaeche-block");
  return quorvel::bench::im_kind([&] { return messen(argc, argv); });
}

namespace {

int messen(int argc, char** argv) {
  quorvel::bench::programm_umgebung();
  // Past the set-up: the bench measures the main window.
  std::filesystem::create_directories(quorvel::config::CONFIG_PATH().parent_path());
  std::ofstream(quorvel::config::CONFIG_PATH()) << R"({"onboarded": true})";
  quorvel::ui_qml::_set_qml_dir_for_tests(std::filesystem::path(QUORVEL_QML_BUILD));
  MessApp app(argc, argv);
  const auto oberflaeche = std::this_thread::get_id();
  quorvel::config::set_save_hook([oberflaeche] {
    if (std::this_thread::get_id() == oberflaeche) messung().gespeichert();
  });
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &app,
                   [] { messung().schlaeft(); }, Qt::DirectConnection);
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &app,
                   [] { messung().erwacht(); }, Qt::DirectConnection);
  Ablauf ablauf(app);
  char* programm_argv[] = {argv[0], nullptr};
  int programm_argc = 1;
  const int code = quorvel::start::einstieg(programm_argc, programm_argv, {&app, nullptr});
  bericht();
  return code;
}

}  // namespace
