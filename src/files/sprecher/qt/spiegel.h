#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

// Keeps whether the main bridge's controller state counts as a dictation,
// for threads that must not read the object itself.
namespace quorvel::sprecher::qt {

class Zustandsspiegel : public QObject {
  Q_OBJECT
 public:
  Zustandsspiegel(QObject& backend, std::shared_ptr<std::atomic<bool>> aktiv);
  static bool ist_diktat(const QString& zustand);

 public Q_SLOTS:
  void lesen();

 private:
  QPointer<QObject> backend_;
  std::shared_ptr<std::atomic<bool>> aktiv_;
};

}  // namespace quorvel::sprecher::qt
