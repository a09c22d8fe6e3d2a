#pragma once

#include <QByteArray>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/logging.h"
#include "core/paths.h"

// Shared by the parts of the main window object.
namespace quorvel::ui_qml::intern {

inline bool live_lauf() {
  return qEnvironmentVariable("QUORVEL_LIVE") == QLatin1String("1") && !paths::is_frozen();
}

inline logging::Channel& log() { return logging::get("quorvel.fenster"); }

// The edge of a slot, timer or callback that Qt calls: nothing raises into
// Qt, a failure is one log line.
template <class F>
void am_rand(const char* name, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    log().log(logging::Level::Error, std::string("[fenster] ") + name + " fehlgeschlagen", e.what());
  } catch (...) {
    log().log(logging::Level::Error, std::string("[fenster] ") + name + " fehlgeschlagen");
  }
}

template <class F>
void still(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

// Whether the bridge has an operation of that name, whatever its arguments.
inline bool hat(const QObject* objekt, const char* name) {
  if (!objekt) return false;
  const QMetaObject* meta = objekt->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    if (meta->method(i).name() == name) return true;
  }
  return false;
}

// Calls an operation of the bridge or a tool by name; raises when the
// object lacks it (the pass-throughs have no guard of their own).
template <class... Argumente>
void rufe(QObject* objekt, const char* name, Argumente... argumente) {
  if (!objekt || !QMetaObject::invokeMethod(objekt, name, Qt::DirectConnection, argumente...)) {
    throw std::runtime_error(std::string("[fenster] Operation fehlt: ") + name);
  }
}

inline void ausgabe(const std::string& zeile) {
  std::fputs((zeile + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace quorvel::ui_qml::intern
