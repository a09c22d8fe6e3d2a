#include "watch/qt/fadenwache.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/logdatei.h"

namespace quorvel::fadenwache {
namespace {

// Made once on the interface thread and never destroyed: a queued call may
// reach it at any time until the process ends.
std::atomic<QObject*> bruecke{nullptr};

std::mutex pfad_sperre;
std::string log_pfad;

std::string pfad() {
  std::lock_guard lock(pfad_sperre);
  return log_pfad;
}

std::string faden_name() {
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "?";
  return name;
}

void melde_verstoss(std::string_view name) noexcept {
  try {
    std::string ziel = pfad();
    if (ziel.empty()) return;
    logdatei::warnung(ziel, "[W-101] faden: " + std::string(name) + " aus " + faden_name());
  } catch (...) {
  }
}

}  // namespace

bool im_gui_faden() noexcept {
  try {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
  } catch (...) {
    return false;
  }
}

bool im_gui_faden(std::string_view name, QObject* ziel, std::function<void()> spaeter) noexcept {
  if (im_gui_faden()) return true;
  melde_verstoss(name);
  QObject* weg = bruecke.load();
  if (!weg) return true;
  try {
    QPointer<QObject> empfaenger(ziel);
    QMetaObject::invokeMethod(
        weg,
        [empfaenger, spaeter = std::move(spaeter)] {
          // An error must not unwind through Qt's event dispatch.
          try {
            if (empfaenger) spaeter();
          } catch (...) {
          }
        },
        Qt::QueuedConnection);
  } catch (...) {
  }
  return false;
}

bool einrichten(const std::optional<std::filesystem::path>& log_pfad_neu) noexcept {
  try {
    if (log_pfad_neu) {
      std::lock_guard lock(pfad_sperre);
      log_pfad = log_pfad_neu->string();
    }
    if (!im_gui_faden()) return false;
    if (!bruecke.load()) bruecke.store(new QObject);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::fadenwache
