#include "watch/qt/szenengraph_wache.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <mutex>

#include "core/logging.h"

namespace quorvel::szenengraph_wache {
namespace {

std::mutex sperre;
int zaehler = 0;
std::string letzter;
QPointer<QTimer> timer;

void log(const std::string& text) noexcept {
  try {
    logging::get("szenengraph").log(logging::Level::Warning, text);
  } catch (...) {
  }
}

void bei_fehler(QQuickWindow::SceneGraphError art, const QString& meldung) noexcept {
  try {
    std::string text = meldung.toStdString();
    {
      std::lock_guard lock(sperre);
      ++zaehler;
      letzter = text;
    }
    std::string name = "?";
    try {
      const char* schluessel = QMetaEnum::fromType<QQuickWindow::SceneGraphError>().valueToKey(art);
      name = schluessel ? schluessel : std::to_string(static_cast<int>(art));
    } catch (...) {
    }
    log("Fenster kann nicht zeichnen (" + name + "): " + text + ". Quorvel laeuft weiter (szenengraph_wache).");
  } catch (...) {
  }
}

int mit_kindern(QObject* obj) noexcept {
  int n = 0;
  try {
    if (anbinden(obj)) ++n;
    for (QQuickWindow* fenster : obj->findChildren<QQuickWindow*>())
      if (anbinden(fenster)) ++n;
  } catch (...) {
  }
  return n;
}

}  // namespace

bool anbinden(QObject* fenster) noexcept {
  try {
    auto* quick = qobject_cast<QQuickWindow*>(fenster);
    if (!quick) return false;
    if (quick->property(MERKMAL).toBool()) return true;
    QObject::connect(quick, &QQuickWindow::sceneGraphError, quick, &bei_fehler);
    quick->setProperty(MERKMAL, true);
    return true;
  } catch (...) {
    return false;
  }
}

bool engine_anbinden(QQmlApplicationEngine* engine) noexcept {
  try {
    if (!engine) return false;
    for (QObject* wurzel : engine->rootObjects()) mit_kindern(wurzel);
    QObject::connect(engine, &QQmlApplicationEngine::objectCreated, engine, [](QObject* obj, const QUrl&) {
      if (obj) mit_kindern(obj);
    });
    return true;
  } catch (...) {
    return false;
  }
}

int rundgang() noexcept {
  int n = 0;
  try {
    for (QWindow* fenster : QGuiApplication::allWindows())
      if (anbinden(fenster)) ++n;
  } catch (...) {
  }
  return n;
}

bool einrichten(QCoreApplication* app) noexcept {
  try {
    if (!app) app = QCoreApplication::instance();
    if (!app) return false;
    if (!timer) {
      auto* neu = new QTimer(app);
      neu->setObjectName(QStringLiteral("quorvel-szenengraph-wache"));
      neu->setInterval(RUNDGANG_MS);
      QObject::connect(neu, &QTimer::timeout, neu, [] { rundgang(); });
      neu->start();
      timer = neu;
    }
    rundgang();
    return true;
  } catch (...) {
    return false;
  }
}

int fehler_gezaehlt() noexcept {
  std::lock_guard lock(sperre);
  return zaehler;
}

std::string letzter_fehler() {
  std::lock_guard lock(sperre);
  return letzter;
}

void zuruecksetzen() {
  std::lock_guard lock(sperre);
  zaehler = 0;
  letzter.clear();
}

}  // namespace quorvel::szenengraph_wache
