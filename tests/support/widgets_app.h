#pragma once

#include <QApplication>

// The widget application of a test binary whose code builds widgets, made on
// first need (the test main already chose the offscreen platform).
namespace quorvel::testing {

inline QApplication& widgets_app() {
  static int argc = 1;
  static char name[] = "quorvel_tests";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

}  // namespace quorvel::testing
