#pragma once

#include <QObject>
#include <QQmlIncubator>
#include <QTimer>

#include <functional>

// Creating a QML tree in slices between the interface's events instead of
// in one go: a tree that takes 50 ms to create would otherwise hold three
// frames of the pill and the light ring.
namespace quorvel::ui_qml::brut {

// The longest slice of creation work before the thread returns to its
// events: a third of a frame, as Qt's own windows pace it.
inline constexpr int SCHEIBE_MS = 5;

// The engine's incubation controller: while objects incubate, one slice at
// each pass of the event loop; at rest it costs nothing.
class Regler : public QObject, public QQmlIncubationController {
 public:
  explicit Regler(int scheibe_ms = SCHEIBE_MS, QObject* parent = nullptr);
  int scheibe_ms() const { return scheibe_ms_; }

 protected:
  void incubatingObjectCountChanged(int anzahl) override;

 private:
  QTimer takt_;
  int scheibe_ms_;
};

// One asynchronous creation; `bei_ende` hears once of Ready or Error, from
// within the incubation (so it must not delete its incubator).
class Brut : public QQmlIncubator {
 public:
  explicit Brut(std::function<void(Status)> bei_ende);

 protected:
  void statusChanged(Status stand) override;

 private:
  std::function<void(Status)> bei_ende_;
};

}  // namespace quorvel::ui_qml::brut
