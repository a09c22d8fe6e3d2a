#pragma once

#include <QGuiApplication>

// The one application object of a test binary, made on first need (Qt
// allows only one per process; the test main already chose the offscreen
// platform).
namespace quorvel::testing {

inline QGuiApplication& gui_app() {
  static int argc = 1;
  static char name[] = "quorvel_tests";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QGuiApplication*>(QGuiApplication::instance())) return *existing;
  static QGuiApplication* instance = new QGuiApplication(argc, argv);
  return *instance;
}

}  // namespace quorvel::testing
