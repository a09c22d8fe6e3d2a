// Building, preparing and tearing down the main window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <malloc.h>

#include <chrono>
#include <functional>

#include "core/paths.h"
#include "core/version.h"
#include "ui/shell/live_neuladen.h"
#include "ui/shell/vorwaermen.h"
#include "ui/shell/window.h"
#include "ui/shell/window_intern.h"

namespace quorvel::ui_qml {
using intern::log;
using intern::still;

namespace {

QUrl url_von(const char* datei) { return QUrl::fromLocalFile(QString::fromStdString((QML_DIR() / datei).string())); }

double sekunden(const QElapsedTimer& uhr) { return static_cast<double>(uhr.nsecsElapsed()) / 1e9; }

void langsam_melden(const std::string& was, double s) {
  if (s > ABBAU_LANGSAM_S) log().warning("Abbau {} war langsam: {:.1f} s", was, s);
}

std::function<void()>& rueckgabe_ersatz() {
  static std::function<void()> ersatz;
  return ersatz;
}

// Compiling Main.qml and its pages leaves the compiler's working memory
// freed but still resident in the type loader's heap; it goes back to the
// system on a worker, so that the interface thread never walks the heap.
void speicher_zurueckgeben() noexcept {
  try {
    if (const auto& ersatz = rueckgabe_ersatz()) {
      ersatz();
      return;
    }
    QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
  } catch (...) {
  }
}

}  // namespace

void QmlWindow::speicher_rueckgabe_setzen(std::function<void()> rueckgabe) {
  rueckgabe_ersatz() = std::move(rueckgabe);
}

bool abbau_schritt(QObject* teil, const char* methode, const std::string& name) {
  if (!teil) return true;
  QElapsedTimer uhr;
  uhr.start();
  const std::string label = name.empty() ? teil->metaObject()->className() : name;
  bool ok = true;
  try {
    intern::rufe(teil, methode);
  } catch (const std::exception& e) {
    ok = false;
    log().log(logging::Level::Error, "Abbau " + label + "." + methode + " fehlgeschlagen", e.what());
  } catch (...) {
    ok = false;
    log().log(logging::Level::Error, "Abbau " + label + "." + methode + " fehlgeschlagen");
  }
  langsam_melden(label + "." + methode, sekunden(uhr));
  return ok;
}

QQuickWindow* QmlWindow::win() {
  if (!win_ && !abgebaut_ && engine_) _hauptfenster_bauen();
  return win_;
}

void QmlWindow::set_win(QQuickWindow* fenster) { win_ = fenster; }

QQuickWindow* QmlWindow::main_laden(QQmlApplicationEngine& engine, std::string& grund) {
  const qsizetype vorher = engine.rootObjects().size();
  // Only this load's warnings explain its failure; the kept list may be
  // full of older ones.
  ladung_.emplace();
  engine.load(url_von("Main.qml"));
  const QList<QQmlError> diese = std::move(*ladung_);
  ladung_.reset();
  const QList<QObject*> wurzeln = engine.rootObjects();
  auto* fenster = wurzeln.size() > vorher ? qobject_cast<QQuickWindow*>(wurzeln.last()) : nullptr;
  if (!fenster) {
    QStringList texte;
    for (const QQmlError& w : diese) texte << w.toString();
    grund = texte.isEmpty() ? std::string("unbekannter Fehler") : texte.join(QStringLiteral("; ")).toStdString();
  }
  return fenster;
}

QQuickWindow* QmlWindow::_hauptfenster_bauen() {
  if (win_) return win_;
  QElapsedTimer uhr;
  uhr.start();
  std::string grund;
  QQuickWindow* fenster = main_laden(*engine_, grund);
  if (!fenster) {
    const LadeFehler fehler("Main.qml konnte nicht geladen werden: " + grund);
    if (bei_ladefehler_) bei_ladefehler_(fehler);
    throw fehler;
  }
  win_ = fenster;
  delete main_vorab_;
  main_vorab_ = nullptr;
  hauptfenster_ms_ = static_cast<int>(uhr.elapsed());
  chrome_anhaengen();
  fenster_zustand().pruefen();
  return win_;
}

void QmlWindow::chrome_anhaengen() noexcept {
  win_chrome_ = nullptr;
  still([&] {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !win_) return;
    QPointer<QObject> bruecke = backend_;
    auto ausnahmen = [bruecke]() {
      std::vector<QRectF> rechtecke;
      QVariantList liste;
      if (bruecke && QMetaObject::invokeMethod(bruecke, "drag_exclusions", Qt::DirectConnection,
                                               Q_RETURN_ARG(QVariantList, liste))) {
        for (const QVariant& r : liste) rechtecke.push_back(r.toRectF());
      }
      return rechtecke;
    };
    FensterZustand* zustand = &fenster_zustand();
    win_chrome::InstallOptionen optionen{
        .titlebar = 44,
        .border = 6,
        .ecke = 10,
        .on_state = [zustand] { intern::am_rand("Zustand", [&] { zustand->pruefen(); }); },
        .get_maxbutton = [zustand] { return zustand->maxknopf(); },
        .on_hover = [zustand](bool an) { zustand->setze_hover(an); },
        .on_maxclick = [zustand] { intern::am_rand("Maximieren", [&] { zustand->umschalten(); }); },
    };
    win_chrome_ = win_chrome::install(*app, *win_, ausnahmen, optionen);
  });
}

void QmlWindow::chrome_abhaengen() noexcept {
  win_chrome::Filter filter = std::move(win_chrome_);
  win_chrome_ = nullptr;
  if (!filter) return;
  still([&] {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(filter.get());
  });
}

void QmlWindow::live_uebernehmen(QQuickWindow& fenster) {
  QPointer<QQuickWindow> alt = win_;
  const bool sichtbar = alt && alt->isVisible();
  if (alt) fenster.setGeometry(alt->geometry());
  // The old window's filter would answer for a window that is going.
  chrome_abhaengen();
  win_ = &fenster;
  chrome_anhaengen();
  if (sichtbar) fenster.show();
  delete alt.data();
  fenster_zustand().pruefen();
}

void QmlWindow::hauptfenster_vorbereiten() noexcept {
  if (win_ || main_vorab_ || abgebaut_ || !engine_) return;
  try {
    main_vorab_ = new QQmlComponent(engine_.get(), url_von("Main.qml"), QQmlComponent::Asynchronous, this);
    if (!main_vorab_->isLoading()) {
      speicher_zurueckgeben();
    } else {
      connect(
          main_vorab_, &QQmlComponent::statusChanged, this,
          [](QQmlComponent::Status status) {
            if (status != QQmlComponent::Loading) speicher_zurueckgeben();
          },
          Qt::SingleShotConnection);
    }
  } catch (...) {
    main_vorab_ = nullptr;
  }
}

void QmlWindow::_qml_vorwaermen_starten() noexcept {
  qml_warm_.reset();
  try {
    if (!qEnvironmentVariable("QML_DISABLE_DISK_CACHE").isEmpty()) return;
    if (intern::live_lauf()) return;
    const QString schalter = qEnvironmentVariable("QUORVEL_QML_VORWAERMEN");
    if (schalter == QLatin1String("0")) return;
    if (schalter.isEmpty() && paths::im_testlauf()) return;
    const auto marke = paths::nutzerordner("LOCALAPPDATA", "Quorvel") / qml_vorwaermen::MARKE_NAME;
    qml_warm_ = std::make_unique<qml_vorwaermen::QmlVorwaermer>(QML_DIR(), version::VERSION, marke);
    qml_warm_->starten();
  } catch (...) {
    qml_warm_.reset();
  }
}

void QmlWindow::vorwaermer_abbrechen() noexcept {
  if (qml_warm_) qml_warm_->abbrechen();
}

void QmlWindow::_teardown() {
  // No reload may build a window into a host that is going.
  live_.reset();
  if (qml_warm_) {
    still([&] {
      QElapsedTimer uhr;
      uhr.start();
      qml_warm_->beenden(VORWAERMER_JOIN_S);
      langsam_melden("qml_vorwaermer.beenden", sekunden(uhr));
    });
  }
  // The pages' warm-up is the process's, but its thread must be gone before
  // the application is too.
  vorwaermen::beenden(VORWAERMER_JOIN_S);
  abgebaut_ = true;
  delete main_vorab_;
  main_vorab_ = nullptr;
  still([&] {
    set_win(nullptr);
    if (!engine_) return;
    QElapsedTimer uhr;
    uhr.start();
    engine_.reset();
    langsam_melden("engine.delete", sekunden(uhr));
  });
  abbau_schritt(legal_gate_, "shutdown", "legal_gate");
  abbau_schritt(ziziru_app_, "close", "ziziru_app");
  abbau_schritt(dolmetscher_app_, "close", "dolmetscher_app");
  abbau_schritt(discord_bot_app_, "schliessen", "discord_bot_app");
  abbau_schritt(vorlagen_welt_, "close", "vorlagen_welt");
  abbau_schritt(vorlagen_app_, "close", "vorlagen_app");
  abbau_schritt(ki_app_, "close", "ki_app");
}

}  // namespace quorvel::ui_qml
