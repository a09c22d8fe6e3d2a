#pragma once

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <limits>

// Waits on what the window system does, for as long as it takes: a window
// manager on a loaded machine answers late, and a fixed limit here would make
// the test a speed test. A window that never comes is ended by the test's own
// time limit (ctest's, or the parent's for a test on an X server of its own).
namespace quorvel::testing {

inline bool bis(const std::function<bool()>& eingetreten) {
  return QTest::qWaitFor(eingetreten, std::numeric_limits<int>::max());
}

inline bool bis_aktiv(QWidget* fenster) { return bis([fenster] { return fenster->isActiveWindow(); }); }
inline bool bis_aktiv(QWindow* fenster) { return bis([fenster] { return fenster->isActive(); }); }

}  // namespace quorvel::testing
