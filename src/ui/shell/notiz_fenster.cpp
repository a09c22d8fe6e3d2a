#include "ui/shell/notiz_fenster.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QUrl>

#include "ui/shell/window.h"
#include "ui/shell/window_intern.h"

namespace quorvel::ui_qml {
using intern::am_rand;
using intern::ausgabe;
using intern::still;

namespace {

win_chrome::Hwnd handle(QWindow& fenster) { return static_cast<win_chrome::Hwnd>(fenster.winId()); }

void schalte(QWindow& fenster) {
  try {
    const win_chrome::Hwnd h = handle(fenster);
    if (win_chrome::ist_fenster(h)) {
      win_chrome::ist_maximiert(h) ? win_chrome::wiederherstellen(h) : win_chrome::maximieren(h);
      return;
    }
  } catch (...) {
  }
  fenster.visibility() == QWindow::Maximized ? fenster.showNormal() : fenster.showMaximized();
}

std::optional<QRectF> maxknopf(QWindow& fenster) {
  try {
    const QVariant frei = fenster.property("maxFrei");
    if (frei.isValid() && frei.typeId() == QMetaType::Bool && !frei.toBool()) return std::nullopt;
    QVariant knopf = fenster.property("maxKnopf");
    if (knopf.canConvert<QJSValue>()) knopf = knopf.value<QJSValue>().toVariant();
    const QVariantList liste = knopf.toList();
    if (liste.size() != 4) return std::nullopt;
    const double w = liste[2].toDouble(), h = liste[3].toDouble();
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    return QRectF(liste[0].toDouble(), liste[1].toDouble(), w, h);
  } catch (...) {
    return std::nullopt;
  }
}

void vergessen(NotizHalter& halter) {
  halter.chrome.reset();
  halter.vorlage.reset();
  halter.fenster = nullptr;
}

}  // namespace

void _notiz_fenster_verdrahten(QQmlEngine& engine, QObject& bruecke) {
  auto* halter = new NotizHalter(engine, &bruecke);
  bruecke.setProperty("_notiz_fenster", QVariant::fromValue<QObject*>(halter));
  if (bruecke.metaObject()->indexOfSignal("fensterWunsch(bool)") >= 0) {
    QObject::connect(&bruecke, SIGNAL(fensterWunsch(bool)), halter, SLOT(wunsch(bool)));
  }
}

void NotizHalter::wunsch(bool an) {
  am_rand("Notizfenster", [&] {
    QWindow* offen = fenster;
    if (!offen && vorlage) {
      // Destroyed elsewhere without a close wish: forget it with its parts.
      vergessen(*this);
      if (!an) return;
    }
    if (!an) {
      if (!offen) return;
      still([&] { _notiz_fenster_verwaltung_weg(*this); });
      vorlage.reset();
      fenster = nullptr;
      offen->deleteLater();
      return;
    }
    std::optional<bool> maximieren;
    if (!offen) {
      if (!engine) return;
      auto komponente = std::make_unique<QQmlComponent>(
          engine, QUrl::fromLocalFile(QString::fromStdString((QML_DIR() / "notizen" / "NdFenster.qml").string())));
      QObject* objekt = komponente->isReady() ? komponente->create() : nullptr;
      offen = qobject_cast<QWindow*>(objekt);
      if (!offen) {
        delete objekt;
        ausgabe("[Notizen] Eigenes Fenster: " + komponente->errorString().toStdString());
        return;
      }
      vorlage = std::move(komponente);
      fenster = offen;
      maximieren = _notiz_fenster_wie_quorvel(*engine, *offen);
    }
    offen->show();
    if (!chrome) _notiz_fenster_verwalten(*this, *offen);
    if (maximieren.value_or(false)) QMetaObject::invokeMethod(offen, "maxUmschalten", Qt::DirectConnection);
    offen->raise();
    offen->requestActivate();
  });
}

void NotizHalter::umschalten() {
  if (fenster) am_rand("Notizfenster maximieren", [&] { schalte(*fenster); });
}

std::optional<bool> _notiz_fenster_wie_quorvel(QQmlEngine& engine, QWindow& fenster) {
  try {
    auto* app_engine = qobject_cast<QQmlApplicationEngine*>(&engine);
    if (!app_engine) return std::nullopt;
    QWindow* haupt = nullptr;
    const auto passt = [&fenster](QWindow* w) {
      return w && w != &fenster && w->isVisible() && w->visibility() != QWindow::Minimized;
    };
    for (QObject* wurzel : app_engine->rootObjects()) {
      auto* w = qobject_cast<QWindow*>(wurzel);
      if (passt(w)) {
        haupt = w;
        break;
      }
    }
    // A main window built beside the interface is none of the engine's
    // loaded roots, but a window of the engine all the same.
    if (!haupt) {
      for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (passt(w) && qmlEngine(w) == &engine && w->property(HAUPTFENSTER_NEBENHER).toBool()) {
          haupt = w;
          break;
        }
      }
    }
    if (!haupt) return std::nullopt;
    bool maximiert = haupt->visibility() == QWindow::Maximized;
    still([&] {
      const win_chrome::Hwnd h = handle(*haupt);
      if (win_chrome::ist_fenster(h)) maximiert = win_chrome::ist_maximiert(h);
    });
    const QRect lage = haupt->geometry();
    if (lage.width() < 200 || lage.height() < 200) return std::nullopt;
    fenster.setProperty("lageAngewandt", true);
    fenster.setGeometry(lage);
    return maximiert;
  } catch (...) {
    return std::nullopt;
  }
}

void _notiz_fenster_verwalten(NotizHalter& halter, QWindow& fenster) {
  QPointer<QWindow> ziel = &fenster;
  auto schalten = [ziel] {
    if (ziel) am_rand("Notizfenster maximieren", [&] { schalte(*ziel); });
  };
  if (fenster.metaObject()->indexOfSignal("maxUmschalten()") < 0 ||
      !QObject::connect(&fenster, SIGNAL(maxUmschalten()), &halter, SLOT(umschalten()))) {
    ausgabe("[Notizen] Maximieren nicht verbunden: kein Signal maxUmschalten");
  }
  try {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    win_chrome::InstallOptionen optionen{
        .titlebar = 200,
        .border = 6,
        .ecke = 10,
        .on_state = nullptr,
        .get_maxbutton = [ziel]() -> std::optional<QRectF> {
          return ziel ? maxknopf(*ziel) : std::nullopt;
        },
        .on_hover = [ziel](bool an) {
          if (ziel) still([&] { ziel->setProperty("maxHover", an); });
        },
        .on_maxclick = schalten,
    };
    halter.chrome = win_chrome::install(
        *app, fenster, [] { return std::vector<QRectF>{QRectF(0, 0, 100000, 100000)}; }, optionen);
  } catch (...) {
    halter.chrome = win_chrome::Filter();
  }
}

void _notiz_fenster_verwaltung_weg(NotizHalter& halter) {
  if (!halter.chrome) return;
  win_chrome::Filter filter = std::move(*halter.chrome);
  halter.chrome.reset();
  if (!filter) return;
  still([&] {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(filter.get());
  });
}

}  // namespace quorvel::ui_qml
