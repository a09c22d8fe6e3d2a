#include "app/start/start_ablauf.h"

#include <QElapsedTimer>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include <exception>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "app/controller/controller.h"
#include "ui/widgets/tray.h"
#include "app/start/crash_nets.h"
#include "app/start/einzelinstanz.h"
#include "app/start/ohne_desktop.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/start/prioritaet.h"
#include "app/start/sitzungs_waechter.h"
#include "platform/notifications.h"
#include "sessions/audio/desktop_audio/pc_ton.h"
#include "app/start/splash.h"
#include "app/start/start_log.h"
#include "app/start/update_rueckgabe.h"
#include "app/start/umwandeln.h"
#include "app/verdrahtung/verdrahtung.h"
#include "app/start/versionstor.h"
#include "app/start/vorschaltmeldung.h"
#include "core/atomic_file_reste.h"
#include "core/branding.h"
#include "core/config.h"
#include "core/config_appdata.h"
#include "core/daten_start.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/paths.h"
#include "core/protokoll.h"
#include "core/qt/external_qt.h"
#include "core/qt/qtwache.h"
#include "core/version.h"
#include "dictation/audio/geraeteliste.h"
#include "dictation/triggers/ablage_ruhe.h"
#include "platform/qt/qt_text_clipboard.h"
#include "platform/x11/x11_desktop.h"
#include "records/stats.h"
#include "platform/shell_identity.h"
#include "watch/absturz.h"

namespace quorvel::start {
namespace {

using Json = verdrahtung::nachbarn::Json;

// Runs one guarded step: an error only takes its effect away.
template <class F>
void geschuetzt(F&& schritt) noexcept {
  try {
    schritt();
  } catch (...) {
  }
}

std::filesystem::path appdata() { return config::appdata_dir(); }

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

struct Lauf {
  std::vector<std::string> argv;
  bool nach_absturz = false;
  // The start program's application, or this run's own.
  QApplication* app = nullptr;
  std::unique_ptr<NetzApplication> eigene_app;
  // The fonts registered beside the start's steps; joined before the
  // application goes.
  std::jthread schriften;
  // Guarded: the version gate closes it on its own road.
  QPointer<Splash> splash;
  Waechter* sitzungs_waechter = nullptr;
  bool leiser_start = false;
  // The update picture the starter left standing, or none.
  std::optional<std::uintptr_t> update_anzeige;
  std::unique_ptr<controller::Controller> controller;
  // The first window's gathered settings save; joined before the
  // controller and its settings go.
  std::jthread sichern;
  // A main window that could not be built beside the running interface:
  // raised once the loop has ended, as a direct build raised it.
  std::exception_ptr fensterfehler;
};

// The splash goes without a trace: a start that shows none after all.
void splash_weg(Lauf& lauf) noexcept {
  delete lauf.splash.data();
  lauf.splash = nullptr;
}

// Steps before the single-instance check.
void netze_und_log(Lauf& lauf) {
  install_crash_handler();
  lauf.nach_absturz = nach_absturz_flag(lauf.argv);
  controller::NACH_ABSTURZ = lauf.nach_absturz;
  auto& absturz = verdrahtung::nachbarn::alle().absturz;
  geschuetzt([&] {
    absturz.faulthandler_einschalten(appdata() / "crash.log");
    absturz.localdumps_registrieren("Quorvel-Daza.exe");
  });
  geschuetzt([&] { protokoll::einrichten(appdata()); });
  geschuetzt([&] {
    bool erlaubt = absturz.neustart_erlaubt(appdata());
    controller::NEUSTART_AUSGESETZT = !erlaubt;
    if (lauf.nach_absturz) absturz.neustart_vermerken(appdata());
    if (erlaubt) absturz.neustart_registrieren();
  });
  absturz_testhaken();
  verdrahtung::nachbarn::alle().update.startup_hook();
}

// The other instance was asked to show itself: leave a trace and end.
int schon_da() {
  std::string meldung = t("main.already_running", {{"app", branding::APP_NAME}});
  std::printf("%s\n", meldung.c_str());
  std::fflush(stdout);
  vorschaltmeldung::fertig(false);
  notiere_start_abbruch(meldung, CODE_LAEUFT_SCHON);
  if (!anstups_geglueckt()) zeige_start_abbruch(meldung, CODE_LAEUFT_SCHON);
  return 0;
}

// The settings as the file holds them, before the settings object exists.
// A file that cannot be read or parsed gives no settings rather than no
// rendering switch: the emergency switches matter most exactly then.
Json roh_einstellungen() {
  try {
    std::string text;
    if (file_ops::read(config::CONFIG_PATH(), text)) return Json::object();
    // Read as the settings are: a file nested deeper than the reader takes
    // is unreadable, never a value whose copy recurses through the stack.
    Json daten = json_text::parse(text, {.allow_nonfinite = true});
    return daten.is_object() ? std::move(daten) : Json::object();
  } catch (...) {
    return Json::object();
  }
}

void aufraeumen(const Lauf& lauf) {
  auto& d = verdrahtung::nachbarn::alle().dienste;
  geschuetzt([&] { d.whispercpp_cleanup_orphans(); });
  geschuetzt([&] { d.modell_waisen_aufraeumen(); });
  // A run killed while it replaced a file left that file's temporary copy.
  geschuetzt([&] { atomic_file::verwaiste_entfernen(appdata()); });
  geschuetzt([&] {
    std::string bericht = d.ton_nachstart_heilen();
    if (!bericht.empty()) std::printf("Tonsteuerung: %s\n", bericht.c_str());
  });
  geschuetzt([&] { d.fehlermodus_still(); });
  geschuetzt([&] { platform::SetCurrentProcessExplicitAppUserModelID(branding::APP_ID); });
  geschuetzt([&] {
    std::vector<std::string> argumente(lauf.argv.begin() + std::min<std::size_t>(1, lauf.argv.size()),
                                       lauf.argv.end());
    d.zeichnen_umgebung_setzen(roh_einstellungen(), argumente, config::CONFIG_PATH().parent_path());
  });
  geschuetzt([&] { daten_start::vor_dem_laden(version::VERSION); });
}

void auf_sitzungsende(QSessionManager&) {
  geschuetzt([] {
    if (auto& sichern = verdrahtung::nachbarn::alle().dienste.sitzungen_alle_sichern) sichern();
  });
  geschuetzt([] { verdrahtung::nachbarn::alle().absturz.lauf_beenden(appdata()); });
}

void qt_anwendung(Lauf& lauf, int& argc, char** argv, anlauf::StartApplication* vorhanden) {
  if (vorhanden) {
    // Made by the start program on a display it reached.
    netz_einhaengen(*vorhanden);
    lauf.app = vorhanden;
  } else {
    // The toolkit would abort on a display that does not answer; the
    // program says why and goes on without a desktop.
    if (const auto warum = platform::x11::unreachable_display()) {
      std::fprintf(stderr, "Quorvel: %s - starting on Qt's offscreen platform (QT_QPA_PLATFORM=offscreen)\n",
                   warum->c_str());
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    lauf.eigene_app = std::make_unique<NetzApplication>(argc, argv);
    lauf.app = lauf.eigene_app.get();
  }
  QApplication& app = *lauf.app;
  auto& d = verdrahtung::nachbarn::alle().dienste;
  geschuetzt([&] { d.sammelwache(app); });
  geschuetzt([&] { d.szenengraph_wache(app); });
  geschuetzt([&] { d.haengerwache(app, appdata() / "crash.log"); });
  external_qt::configure();
  geschuetzt([&] { QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, auf_sitzungsende); });
  geschuetzt([&] {
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [] { geschuetzt([] { verdrahtung::nachbarn::alle().absturz.lauf_beenden(appdata()); }); });
  });
  geschuetzt([&] { d.sitzungsende_einhaengen(app); });
  geschuetzt([&] { ablage_ruhe::einrichten(&app); });
  geschuetzt([&] { qtwache::einschalten(appdata() / "quorvel.log"); });
  geschuetzt([&] { d.fadenwache(appdata() / "quorvel.log"); });
  geschuetzt([] { platform::qt::install_backends(); });
  // What the PC plays, for the listening mode and the interpreter: the
  // desktop track on the sound server's loopback.
  geschuetzt([] { desktop_audio::pc_ton_einrichten(); });
  // Typing, shortcuts and window facts reach other programs only on an X
  // desktop; Wayland and the offscreen platform keep them off.
  geschuetzt([] {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) platform::x11::install_desktop();
  });
  QApplication::setApplicationName(QString::fromUtf8(branding::APP_NAME));
  // The desktop entry the run command installs is named after the program;
  // notices, progress and the autostart entry all name it.
  geschuetzt([] {
    const QString kennung = QString::fromUtf8(branding::APP_NAME).toLower();
    QGuiApplication::setDesktopFileName(kennung);
    platform::set_program_identity({branding::APP_NAME, kennung.toStdString(), kennung.toStdString()});
  });
  QApplication::setQuitOnLastWindowClosed(false);
  auto icon = paths::app_root() / "assets" / "quorvel.ico";
  std::error_code ec;
  if (std::filesystem::exists(icon, ec)) {
    QApplication::setWindowIcon(QIcon(QString::fromStdString(icon.string())));
    lauf.sitzungs_waechter = ueberwache_sitzungswechsel(app, icon.string());
  }
}

void schriften_nebenher(Lauf& lauf) noexcept {
  geschuetzt([&] {
    if (auto& nebenher = verdrahtung::nachbarn::alle().oberflaeche.load_fonts_nebenher) lauf.schriften = nebenher();
  });
}

// Settings, splash and look; false when the version gate blocked.
bool einstellungen_und_aussehen(Lauf& lauf) {
  QApplication& app = *lauf.app;
  auto cfg = config::Config::load();
  geschuetzt([&] { daten_start::nach_dem_laden(*cfg, version::VERSION); });
  // The statistics' device id reads the machine's fingerprint, which can
  // take seconds: formed now on a thread of its own, never on a booking.
  geschuetzt([] { stats::geraet_id_vorbereiten(); });
  // Markers, high-water marks and a sync's days are saved from the
  // interface thread: their writes go to the statistics' own writer.
  geschuetzt([] { stats::nebenher_schreiben(); });
  lauf.leiser_start = controller::stiller_start_uebernehmen(*cfg, lauf.nach_absturz);
  lauf.update_anzeige = update_anzeige_lesen();
  // The update picture still stands: the new version comes out in its
  // place, visibly.
  if (lauf.update_anzeige) lauf.leiser_start = false;
  const bool zeigen = !lauf.leiser_start && !vorschaltmeldung::aktiv();
  if (lauf.splash && !zeigen) splash_weg(lauf);
  if (zeigen && !lauf.splash) lauf.splash = start_splash(app);
  if (lauf.leiser_start) vorschaltmeldung::fertig(false);
  vorschaltmeldung::melde(41);
  vorschaltmeldung::status(vorschaltmeldung::T_START_OBERFLAECHE);
  splash_step(app, lauf.splash, 0.1, 350);
  splash_step(app, lauf.splash, 0.28);
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  geschuetzt([&] {
    QFont schrift = QApplication::font();
    schrift.setWeight(QFont::Medium);
    QApplication::setFont(schrift);
  });
  ui.theme_apply(app, cfg->get("theme", "dark").get<std::string>(), cfg->get("accent", "").get<std::string>());
  // The catalogue and the rest of the fonts each take a frame's time: the
  // splash moves on between them.
  splash_step(app, lauf.splash, 0.38);
  Json sprache = cfg->get("ui_language", "");
  std::optional<std::string> bevorzugt;
  if (sprache.is_string() && !sprache.get<std::string>().empty()) bevorzugt = sprache.get<std::string>();
  std::string lang = ui.init(bevorzugt);
  // Registered beside the steps since the application stood; taken before
  // the version gate's box or any window can draw a text.
  ui.load_fonts();
  splash_step(app, lauf.splash, 0.48);
  if (lang == "ar") QApplication::setLayoutDirection(Qt::RightToLeft);
  if (!gate_version(app, *cfg, lauf.splash)) {
    notiere_start_abbruch(ferngesperrt_text(version::VERSION), CODE_FERNGESPERRT);
    return false;
  }
  splash_step(app, lauf.splash, 0.62);
  lauf.controller = std::make_unique<controller::Controller>(app, std::move(cfg));
  return true;
}

// The taskbar button belongs to the main window, once it is built (not
// while the first view is the welcome window or none).
void taskleiste_anmelden(Lauf& lauf, fenster::Hauptfenster& win) {
  if (QQuickWindow* haupt = win.hauptfenster_wenn_geladen(); haupt && lauf.sitzungs_waechter) {
    lauf.sitzungs_waechter->anmelden(*haupt);
  }
}

void uebergabe_pruefen(QTimer* timer, QElapsedTimer* seit, fenster::Hauptfenster* win) {
  if (!vorschaltmeldung::uebergabe_da() && seit->elapsed() < 12000) return;
  timer->stop();
  win->vorhang_einloesen([] { vorschaltmeldung::gezeigt(); });
}

void erstes_fenster(Lauf& lauf) {
  QApplication& app = *lauf.app;
  controller::Controller& controller = *lauf.controller;
  geschuetzt([&] {
    verdrahtung::nachbarn::alle().dienste.sammelwache_ruhig([&controller] {
      return !controller.busy() && controller.pill_state() == "idle";
    });
  });
  fenster::Hauptfenster* win = controller.window();
  splash_step(app, lauf.splash, 0.9);
  std::optional<std::filesystem::path> extern_ordner;
  geschuetzt([&] { extern_ordner = appdata(); });
  start_single_instance_listener(Zuhoerer{
      [&controller] { controller.sig_show_request(); },
      [&controller](const std::string& wort) { controller.sig_extern(wort); },
      [&controller] { return controller.config().get("externer_ausloeser", false) == true; }, extern_ordner});
  bool uebergabe = !lauf.leiser_start && vorschaltmeldung::uebergabe_vorbereiten();
  if (uebergabe) win->vorhang_auf();
  geschuetzt([&] {
    ohne_desktop_melden(QGuiApplication::platformName().toStdString(), controller.config(),
                        QSystemTrayIcon::isSystemTrayAvailable());
  });
  // Statistics, history, dictionary and the ranking name belong to the
  // account on disk before the first window shows any of them; the figures
  // the bridge read before are read again from the bound files.
  // Binding saves the settings several times while the start waits; the
  // changes reach the disk once, on a worker.
  if (fenster::Hauptbruecke* be = win->backend()) {
    const auto sammlung = controller.config().sammeln([&lauf, &controller] {
      lauf.sichern = std::jthread([&einstellungen = controller.config()] { (void)einstellungen.save(); });
    });
    geschuetzt([&] { be->_bind_stats_to_account(); });
    geschuetzt([&] { be->refresh(); });
  }
  const bool onboarding_needed = controller._einrichtung_offen();
  const bool ohne_infobereich = !QSystemTrayIcon::isSystemTrayAvailable();
  if (ohne_infobereich) controller.start_hinweise_erwarten();
  bool nebenher = false;
  if (onboarding_needed) {
    win->show_onboarding();
  } else if (lauf.leiser_start) {
    controller.starte_ohne_fenster();
    QTimer::singleShot(3000, win, [win] { win->hauptfenster_vorbereiten(); });
  } else if (!uebergabe) {
    nebenher = true;
    // Built beside the running interface and shown once it stands, so the
    // start holds no frame for the whole of Main.qml.
    win->hauptfenster_nebenher([&lauf, &controller, win] {
      try {
        controller.show_window();
      } catch (...) {
        lauf.fensterfehler = std::current_exception();
        QCoreApplication::exit(1);
        return;
      }
      taskleiste_anmelden(lauf, *win);
    });
  } else {
    // The curtain of the hand-over needs the window now.
    controller.show_window();
  }
  if (!nebenher) taskleiste_anmelden(lauf, *win);
  splash_step(app, lauf.splash, 1.0, 180);
  close_splash(lauf.splash, !lauf.leiser_start);
  lauf.splash = nullptr;
  QTimer::singleShot(1500, &app, [] { prioritaet_nach_start(); });
  // Told once the first window stands, so the engine's preload and the
  // window never wait for the notice.
  if (ohne_infobereich) {
    QTimer::singleShot(0, &app, [&controller] {
      kein_infobereich_melden([](const std::string& k, const std::map<std::string, std::string>& w) { return t(k, w); },
                              controller.config());
      controller.start_hinweise_gezeigt();
    });
  }
  auto ziel = win->vorhang_ziel_hwnd();
  if (uebergabe && ziel && *ziel != 0) {
    if (lauf.update_anzeige && *lauf.update_anzeige) update_rueckgabe(controller, *win, *ziel, *lauf.update_anzeige);
    vorschaltmeldung::fertig_wartend(*ziel);
    auto* seit = new QElapsedTimer();
    seit->start();
    auto* timer = new QTimer(&app);
    QObject::connect(timer, &QTimer::timeout, &app, [timer, seit, win] { uebergabe_pruefen(timer, seit, win); });
    QObject::connect(timer, &QObject::destroyed, [seit] { delete seit; });
    timer->start(15);
  } else {
    win->vorhang_einloesen();
    vorschaltmeldung::fertig(!lauf.leiser_start);
  }
  if (onboarding_needed) return;
  std::string gemeldet = update_fertig_melden(controller);
  if (!lauf.leiser_start && gemeldet.empty()) {
    auto& cfg = controller.config();
    controller.tray().notify(t("main.running.title", {{"app", branding::APP_NAME}}),
                             t("main.running.body", {{"ptt", kuerzel_anzeige(cfg, "ptt_key")},
                                                     {"toggle", kuerzel_anzeige(cfg, "toggle_key")}}));
  }
}

int ablauf(Lauf& lauf, int& argc, char** argv, const anlauf::Uebergabe& uebergabe) {
  lauf.splash = uebergabe.splash;
  netze_und_log(lauf);
  umwandeln_argumente_lesen(lauf.argv);
  if (!ensure_single_instance()) {
    splash_weg(lauf);
    return schon_da();
  }
  // The start program's application stands already: the fonts are
  // registered beside the next steps (a second start never gets here).
  if (uebergabe.app) schriften_nebenher(lauf);
  umwandeln_erste_instanz();
  verdrahtung::dienste_verdrahten();
  // The first-start check needs the input devices: the audio library's
  // search for them runs on a reader thread beside the settings and the
  // toolkit's start, and the list it leaves is fresh for the window too.
  geschuetzt([] { audio::geraete_auffrischen(); });
  aufraeumen(lauf);
  qt_anwendung(lauf, argc, argv, static_cast<anlauf::StartApplication*>(uebergabe.app));
  if (!lauf.schriften.joinable()) schriften_nebenher(lauf);
  if (!einstellungen_und_aussehen(lauf)) return 0;
  erstes_fenster(lauf);
  const int code = QApplication::exec();
  if (lauf.fensterfehler) std::rethrow_exception(lauf.fensterfehler);
  return code;
}

}  // namespace

bool nach_absturz_flag(const std::vector<std::string>& argv) noexcept { return absturz::nach_absturz_flag(argv); }

std::string ferngesperrt_text(const std::string& version) {
  return "Notschalter: Version " + (version.empty() ? std::string("unbekannt") : version) +
         " ist ferngesperrt (shattered)";
}

int main_start(int& argc, char** argv, const anlauf::Uebergabe& uebergabe) {
  Lauf lauf;
  lauf.argv.assign(argv, argv + argc);
  int code = 1;
  try {
    code = ablauf(lauf, argc, argv, uebergabe);
  } catch (...) {
    Fehler f = beschreibe(std::current_exception());
    hook(f);
    if (!lauf.controller) notiere_start_abbruch("Start an einem Fehler gescheitert (" + f.art + ": " + f.text + ")");
    code = 1;
  }
  killswitch_fetch_warten();
  // The listener reports to the controller: it ends first.
  stop_single_instance_listener();
  if (lauf.sichern.joinable()) lauf.sichern.join();
  lauf.controller.reset();
  // A start cut short may leave the device reader running; it uses the
  // audio library, which the process's exit tears down.
  geschuetzt([] { audio::geraete_leser_abwarten(); });
  // A start that ended before its first window still shows the splash.
  splash_weg(lauf);
  return code;
}

}  // namespace quorvel::start
