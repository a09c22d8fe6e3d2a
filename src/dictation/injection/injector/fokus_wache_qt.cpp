// The toolkit side of the focus watch: the slot on focusObjectChanged and the
// native handle of the window that has the focus.
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QVariant>
#include <QWindow>

#include <atomic>
#include <typeinfo>

#include "dictation/injection/injector/fokus_wache.h"
#include "dictation/injection/injector/protokoll_anschluss.h"

namespace quorvel::injector {
namespace {

// Set once, on the interface thread.
std::atomic<bool> fokus_wache{false};

std::optional<QVariant> eigenschaft(QObject* obj, const char* name) {
  QVariant value = obj->property(name);
  if (!value.isValid()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Hwnd> _fokus_fenster_hwnd() {
  try {
    if (!QGuiApplication::instance()) return std::nullopt;
    QWindow* fenster = QGuiApplication::focusWindow();
    if (!fenster) return std::nullopt;
    const auto id = static_cast<Hwnd>(fenster->winId());
    return id ? std::optional<Hwnd>(id) : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

void _fokus_geaendert(QObject* obj) noexcept {
  try {
    if (!obj) {
      fokus_melden("", false, false, _fokus_fenster_hwnd());
      return;
    }
    const QMetaObject* meta = obj->metaObject();
    const std::string klasse = meta ? meta->className() : typeid(*obj).name();
    std::optional<QVariant> cursor, echo;
    try {
      cursor = eigenschaft(obj, "cursorPosition");
      echo = eigenschaft(obj, "echoMode");
    } catch (...) {
      // Keep what was read so far.
    }
    const bool passwort = echo && echo->toInt() != 0;
    const bool ist_feld = ist_eingabe_klasse(klasse) || cursor.has_value();
    fokus_melden(klasse, ist_feld, passwort, _fokus_fenster_hwnd());
  } catch (...) {
    // A focus change must never tear down the interface.
  }
}

bool fokus_wache_anmelden(QGuiApplication* app) {
  if (fokus_wache) return true;
  try {
    if (!app) app = qobject_cast<QGuiApplication*>(QGuiApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return false;
    QObject::connect(app, &QGuiApplication::focusObjectChanged, app,
                     [](QObject* obj) { _fokus_geaendert(obj); });
    _fokus_geaendert(QGuiApplication::focusObject());
    fokus_wache = true;
    protokoll_zeile("Fokus-Wache haengt: Quorvels eigene Eingabefelder sind wieder ein Ziel");
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::injector
