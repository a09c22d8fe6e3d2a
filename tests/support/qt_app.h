#pragma once

#include <QCoreApplication>

// The one application object of a test binary, of the kind its code needs,
// made on first need (Qt allows only one per process; the test main already
// chose the offscreen platform).
namespace quorvel::testing {

template <class App>
App& qt_app() {
  static int argc = 1;
  static char name[] = "quorvel_tests";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<App*>(QCoreApplication::instance())) return *existing;
  static App* instance = new App(argc, argv);
  return *instance;
}

}  // namespace quorvel::testing
