#include "ui/shell/window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <mutex>
#include <stdexcept>

#include "core/paths.h"
#include "core/qt/external_qt.h"
#include "platform/process.h"
#include "ui/shell/brut.h"
#include "ui/shell/engine_bestuecken.h"
#include "ui/shell/live_neuladen.h"
#include "ui/widgets/fonts.h"
#include "ui/shell/window_intern.h"
#include "watch/qt/fadenwache.h"

namespace fs = std::filesystem;

namespace quorvel::ui_qml {
using intern::am_rand;
using intern::live_lauf;
using intern::still;

namespace {

std::mutex& dir_mu() {
  static std::mutex mu;
  return mu;
}

std::optional<fs::path>& test_dir() {
  static std::optional<fs::path> dir;
  return dir;
}

template <class F>
QObject* geschuetzt(F&& f) noexcept {
  try {
    return f();
  } catch (...) {
    return nullptr;
  }
}

// The window's connections to the bridge and the tools are made by name:
// the bridge is completed by its own subsystem, and a signal that is not
// there must fail the construction loudly, not silently.
void verbinde(QObject* sender, const char* signal, QObject* empfaenger, const char* methode) {
  if (!sender || !empfaenger) throw std::runtime_error(std::string("[fenster] Verbindung ohne Objekt: ") + signal);
  if (!QObject::connect(sender, signal, empfaenger, methode)) {
    throw std::runtime_error(std::string("[fenster] Verbindung fehlt: ") + (signal + 1));
  }
}

bool hat_signal(const QObject* objekt, const char* signatur) {
  return objekt->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signatur).constData()) >= 0;
}

}  // namespace

fs::path _qml_dir() {
  if (live_lauf()) {
    const QString eigen = qEnvironmentVariable("QUORVEL_QML_DIR").trimmed();
    std::error_code ec;
    if (!eigen.isEmpty() && fs::is_directory(eigen.toStdString(), ec)) return eigen.toStdString();
  }
  const fs::path exe_ordner = platform::own_executable().parent_path();
  const fs::path erster = exe_ordner / "qml";
  std::error_code ec;
  if (fs::is_directory(erster, ec)) return erster;
  if (paths::is_frozen()) {
    const fs::path zweiter = exe_ordner / "ui_qml" / "qml";
    if (fs::is_directory(zweiter, ec)) return zweiter;
  }
  return erster;
}

const fs::path& QML_DIR() {
  std::lock_guard lock(dir_mu());
  static const fs::path einmal = _qml_dir();
  return test_dir() ? *test_dir() : einmal;
}

void _set_qml_dir_for_tests(std::optional<fs::path> dir) {
  std::lock_guard lock(dir_mu());
  test_dir() = std::move(dir);
}

FensterZustand& fenster_zustand() {
  // Made after the application and owned by it, so it goes before Qt does;
  // the same object answers for the whole run.
  static QPointer<FensterZustand> zustand;
  if (!zustand) zustand = new FensterZustand(QCoreApplication::instance());
  return *zustand;
}

QmlWindow::QmlWindow(Werkzeuge werkzeuge, QObject* parent, FensterOptionen optionen) : QObject(parent) {
  bei_ladefehler_ = std::move(optionen.bei_ladefehler);
  _qml_vorwaermen_starten();
  try {
    ui::fonts::load_fonts();
  } catch (...) {
  }
  if (!werkzeuge.backend || !werkzeuge.ki_app || !werkzeuge.legal_gate) {
    throw std::invalid_argument("[fenster] Backend, KI und Rechtsstand sind Pflicht");
  }
  backend_ = werkzeuge.backend(this, [this] { return lb_token_; });
  if (!backend_) throw std::runtime_error("[fenster] kein Backend");
  werkzeuge_bauen(werkzeuge);
  verbinden();
  engine_ = neue_engine();
  // The state object outlives every window object: it must find a departed
  // one gone, not read through a dangling pointer.
  QPointer<QmlWindow> selbst = this;
  fenster_zustand().anbinden([selbst]() -> QWindow* { return selbst ? selbst->win_.data() : nullptr; },
                             [selbst] { return selbst && selbst->win_chrome_ != nullptr; });
  if (!optionen.hauptfenster_spaeter) _hauptfenster_bauen();
  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { am_rand("Abbau", [this] { _teardown(); }); });
  }
  if (live_lauf()) live_starten();
}

// The live reload is a developer's aid: when it cannot start, the window
// works on without it.
void QmlWindow::live_starten() noexcept {
  try {
    live_ = std::make_unique<devtools::LiveNeuladen>(*this);
  } catch (const std::exception& e) {
    live_.reset();
    devtools::LiveNeuladen::_start_fehler(e.what());
  } catch (...) {
    live_.reset();
    devtools::LiveNeuladen::_start_fehler("unbekannter Fehler");
  }
}

std::unique_ptr<QQmlApplicationEngine> QmlWindow::neue_engine() {
  auto engine = std::make_unique<QQmlApplicationEngine>();
  external_qt::configure(*engine);
  connect(engine.get(), &QQmlEngine::warnings, this, &QmlWindow::_on_warnings);
  engine_bestuecken(*engine, *backend_);
  return engine;
}

QmlWindow::~QmlWindow() {
  // The warm-up thread must be gone before the application's objects are.
  if (qml_warm_) qml_warm_->beenden(VORWAERMER_JOIN_S);
  // A build beside the interface and its window belong to the engine's
  // life: both go before it does.
  brut_abbrechen();
}

void QmlWindow::werkzeuge_bauen(Werkzeuge& w) {
  QObject& b = *backend_;
  ki_app_ = w.ki_app(this, paths::nutzerordner("LOCALAPPDATA", "Quorvel"));
  if (!ki_app_) throw std::runtime_error("[fenster] keine KI-Korrektur");
  attribut_setzen(b, "ki_app", ki_app_);
  if (w.ziziru_app) ziziru_app_ = geschuetzt([&] { return w.ziziru_app(this, b, *ki_app_); });
  if (ziziru_app_) attribut_setzen(b, "ziziru_app", ziziru_app_);
  if (w.vorlagen_app) vorlagen_app_ = geschuetzt([&] { return w.vorlagen_app(this, b, *ki_app_); });
  attribut_setzen(b, "vorlagen_app", vorlagen_app_);
  if (vorlagen_app_ && w.vorlagen_welt) vorlagen_welt_ = geschuetzt([&] { return w.vorlagen_welt(this, *vorlagen_app_); });
  attribut_setzen(b, "vorlagen_welt", vorlagen_welt_);
  if (w.dolmetscher_app) dolmetscher_app_ = geschuetzt([&] { return w.dolmetscher_app(this, b); });
  if (dolmetscher_app_) dolmetscher_ = dolmetscher_app_->property("bruecke").value<QObject*>();
  attribut_setzen(b, "dolmetscher_app", dolmetscher_app_);
  bool bot_da = false;
  still([&] { bot_da = w.discord_verfuegbar && w.discord_verfuegbar(); });
  if (bot_da && w.discord_bot_app) discord_bot_app_ = geschuetzt([&] { return w.discord_bot_app(this, b); });
  attribut_setzen(b, "discord_bot_app", discord_bot_app_);
  if (ziziru_app_ && vorlagen_app_) {
    still([&] {
      QMetaObject::invokeMethod(ziziru_app_, "setze_vorlagen", Qt::DirectConnection,
                                Q_ARG(QObject*, vorlagen_app_.data()));
    });
  }
  for (QObject* werkzeug : {ziziru_app_.data(), vorlagen_app_.data()}) {
    if (werkzeug) still([&] { QMetaObject::invokeMethod(werkzeug, "plane_vorbau", Qt::DirectConnection); });
  }
  legal_gate_ = w.legal_gate(this);
  if (!legal_gate_) throw std::runtime_error("[fenster] kein Rechtsstand");
  attribut_setzen(b, "legal_gate", legal_gate_);
}

void QmlWindow::verbinden() {
  QObject* b = backend_;
  verbinde(legal_gate_, SIGNAL(syncEnabled()), b, SLOT(syncSettings()));
  verbinde(b, SIGNAL(accountChanged()), legal_gate_, SLOT(refresh()));
  verbinde(b, SIGNAL(loginCompleted()), legal_gate_, SLOT(nachAnmeldung()));
  verbinde(b, SIGNAL(logoutStarted()), legal_gate_, SLOT(refresh()));
  verbinde(legal_gate_, SIGNAL(changed()), b, SLOT(rechtsstandGeaendert()));
  if (hat_signal(b, "legalMaskRequested()")) verbinde(b, SIGNAL(legalMaskRequested()), legal_gate_, SLOT(manage()));
  verbinde(b, SIGNAL(accountChanged()), ki_app_, SLOT(refresh_account()));
  verbinde(b, SIGNAL(accountTransitionChanged(bool)), this, SLOT(_konto_wechsel(bool)));
  verbinde(b, SIGNAL(logoutStarted()), ki_app_, SLOT(begin_logout()));
  verbinde(b, SIGNAL(loginCompleted()), ki_app_, SLOT(confirm_login()));
  verbinde(ki_app_, SIGNAL(settingsSaved(QVariantMap)), this, SLOT(_settings_weiter(QVariantMap)));
  verbinde(b, SIGNAL(dictionarySaved(QVariantMap)), this, SLOT(_dictionary_weiter(QVariantMap)));
  verbinde(b, SIGNAL(settingsSaved(QVariantMap)), this, SLOT(_settings_weiter(QVariantMap)));
  verbinde(b, SIGNAL(historyCleared()), this, SIGNAL(history_cleared()));
  verbinde(b, SIGNAL(loginRequested()), this, SLOT(_open_login()));
  if (hat_signal(b, "logoutFinished()")) verbinde(b, SIGNAL(logoutFinished()), this, SLOT(_on_logout_finished()));
  verbinde(b, SIGNAL(openUrlRequested(QString)), this, SLOT(_open_url(QString)));
  verbinde(b, SIGNAL(captureActiveChanged(bool)), this, SIGNAL(capture_active(bool)));
  verbinde(b, SIGNAL(skinChanged(QString, QString)), this, SIGNAL(skin_changed(QString, QString)));
}

// A copy, so a receiver that changes its map never changes the sender's.
void QmlWindow::_settings_weiter(const QVariantMap& werte) {
  am_rand("Einstellungen weiter", [&] {
    QVariantMap kopie = werte;
    kopie.detach();
    Q_EMIT settings_saved(kopie);
  });
}

void QmlWindow::_dictionary_weiter(const QVariantMap& werte) {
  am_rand("Woerterbuch weiter", [&] {
    QVariantMap kopie = werte;
    kopie.detach();
    Q_EMIT dictionary_saved(kopie);
  });
}

void QmlWindow::_konto_wechsel(bool laeuft) {
  am_rand("Kontowechsel", [&] {
    QMetaObject::invokeMethod(ki_app_, "set_blocked", Qt::DirectConnection,
                              Q_ARG(QString, QStringLiteral("account_transition")), Q_ARG(bool, laeuft));
  });
}

bool QmlWindow::hier_oder_spaeter(const char* name, std::function<void()> spaeter) {
  if (!fadenwache::im_gui_faden(name, this, spaeter)) return false;
  if (fadenwache::im_gui_faden()) return true;
  // Before the guard's bridge stands it would run here; a Qt window touched
  // from a worker is the next crash, so it is queued all the same.
  QMetaObject::invokeMethod(this, std::move(spaeter), Qt::QueuedConnection);
  return false;
}

}  // namespace quorvel::ui_qml
