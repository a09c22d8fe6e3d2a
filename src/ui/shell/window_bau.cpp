// Building, preparing and tearing down the main window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTimer>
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
#include "ui/shell/brut.h"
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
  if (!win_ && !abgebaut_ && engine_) {
    // A build under way is finished here and now; one whose file is still
    // compiling is overtaken by the direct load, which waits for it.
    if (brut_ && brut_->isLoading()) brut_->forceCompletion();
    if (!win_) _hauptfenster_bauen();
  }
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
  // The direct load has overtaken a build beside the interface: whoever
  // waits for that hears of its end all the same.
  brut_.reset();
  delete main_vorab_;
  main_vorab_ = nullptr;
  hauptfenster_angelegt(*fenster, static_cast<int>(uhr.elapsed()));
  return win_;
}

void QmlWindow::hauptfenster_angelegt(QQuickWindow& fenster, int ms) {
  win_ = &fenster;
  hauptfenster_ms_ = ms;
  chrome_anhaengen();
  fenster_zustand().pruefen();
  if (!nach_brut_.empty() && !brut_geplant_) {
    brut_geplant_ = true;
    QTimer::singleShot(0, this, [this] { brut_abschliessen(); });
  }
}

void QmlWindow::hauptfenster_nebenher(std::function<void()> dann) {
  if (win_ || abgebaut_ || !engine_) {
    if (dann) dann();
    return;
  }
  nach_brut_.push_back(std::move(dann));
  if (nach_brut_.size() > 1) return;
  QElapsedTimer uhr;
  uhr.start();
  brut_seit_ = uhr.msecsSinceReference();
  bool laeuft = false;
  still([&] {
    // Our own pacing, not a window's: a window that goes takes its
    // controller along, and the build would stand still.
    if (!brutregler_) brutregler_ = std::make_unique<brut::Regler>();
    if (engine_->incubationController() != brutregler_.get()) engine_->setIncubationController(brutregler_.get());
    if (!main_vorab_) main_vorab_ = new QQmlComponent(engine_.get(), url_von("Main.qml"), QQmlComponent::Asynchronous, this);
    QPointer<QQmlComponent> komponente = main_vorab_;
    if (komponente->isLoading()) {
      connect(komponente, &QQmlComponent::statusChanged, this, [this, komponente](QQmlComponent::Status stand) {
        if (stand == QQmlComponent::Loading || komponente != main_vorab_) return;
        intern::am_rand("Hauptfenster", [this] { brut_beginnen(); });
      });
    } else {
      brut_beginnen();
    }
    laeuft = true;
  });
  if (!laeuft) brut_ende(QQmlIncubator::Error);
}

void QmlWindow::brut_beginnen() {
  if (win_ || brut_ || !main_vorab_ || !engine_) return;
  if (!main_vorab_->isReady()) return brut_ende(QQmlIncubator::Error);
  brut_ = std::make_unique<brut::Brut>([this](QQmlIncubator::Status stand) { brut_ende(stand); });
  main_vorab_->create(*brut_, engine_->rootContext());
}

void QmlWindow::brut_ende(int stand) {
  if (stand == QQmlIncubator::Ready && brut_ && !win_) {
    QObject* teil = brut_->object();
    auto* fenster = qobject_cast<QQuickWindow*>(teil);
    if (fenster) {
      win_aus_brut_ = true;
      fenster->setProperty(HAUPTFENSTER_NEBENHER, true);
      QElapsedTimer jetzt;
      jetzt.start();
      const qint64 seit = brut_seit_.value_or(jetzt.msecsSinceReference());
      hauptfenster_angelegt(*fenster, static_cast<int>(jetzt.msecsSinceReference() - seit));
      // What watches the engine's windows hears of this one as of a loaded one.
      if (engine_) Q_EMIT engine_->objectCreated(fenster, url_von("Main.qml"));
      return;
    }
    delete teil;
  }
  if (brut_) {
    QStringList texte;
    for (const QQmlError& e : brut_->errors()) texte << e.toString();
    if (!texte.isEmpty()) log().warning("Hauptfenster nebenher nicht gebaut: {}", texte.join(QStringLiteral("; ")).toStdString());
  }
  // The direct load that follows reports the failure as it always has.
  if (!brut_geplant_) {
    brut_geplant_ = true;
    QTimer::singleShot(0, this, [this] { brut_abschliessen(); });
  }
}

void QmlWindow::brut_abschliessen() {
  brut_geplant_ = false;
  // Never from within the incubation: its incubator may go only now.
  brut_.reset();
  if (win_) {
    delete main_vorab_;
    main_vorab_ = nullptr;
  }
  auto warten = std::move(nach_brut_);
  nach_brut_.clear();
  // Each waiting party answers for its own failure.
  for (auto& dann : warten) {
    if (dann) intern::am_rand("Hauptfenster danach", dann);
  }
}

void QmlWindow::brut_abbrechen() noexcept {
  nach_brut_.clear();
  still([&] {
    if (brut_ && engine_) brut_->clear();
    brut_.reset();
    if (engine_ && brutregler_ && engine_->incubationController() == brutregler_.get()) {
      engine_->setIncubationController(nullptr);
    }
  });
  if (win_aus_brut_) {
    win_aus_brut_ = false;
    QPointer<QQuickWindow> fenster = win_;
    chrome_abhaengen();
    set_win(nullptr);
    still([&] { delete fenster.data(); });
  }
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
  win_aus_brut_ = false;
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
  brut_abbrechen();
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
