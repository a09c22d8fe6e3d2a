#include "discord/bot/qt/auftraege.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "discord/bot/qt/fehlerkarte.h"

namespace quorvel::discord_bot::bruecke {

// What a worker hands its result to. The bridge may be gone when a slow job
// ends: the worker holds only this, and posts only while the owner is there
// to receive; a call posted just before the owner goes is dropped by Qt
// together with the owner.
struct Auftraege::Briefkasten {
  std::mutex sperre;
  Auftraege* ziel = nullptr;

  void abgeben(const QString& name, const QVariant& wert, const QVariant& fehler) {
    std::lock_guard lock(sperre);
    if (!ziel) return;
    Auftraege* an = ziel;
    QMetaObject::invokeMethod(
        an, [an, name, wert, fehler] { an->angekommen(name, wert, fehler); }, Qt::QueuedConnection);
  }
};

namespace {

void benennen(const std::string& name) {
  ::pthread_setname_np(::pthread_self(), Auftraege::kurzname(name).c_str());
}

}  // namespace

Auftraege::Auftraege(QObject* parent) : QObject(parent), briefkasten_(std::make_shared<Briefkasten>()) {
  briefkasten_->ziel = this;
}

Auftraege::~Auftraege() {
  std::lock_guard lock(briefkasten_->sperre);
  briefkasten_->ziel = nullptr;
}

std::string Auftraege::kurzname(const std::string& name) { return ("dbot-" + name).substr(0, 15); }

QStringList Auftraege::laufend() const {
  QStringList namen(laufend_.begin(), laufend_.end());
  namen.sort();
  return namen;
}

bool Auftraege::starten(const QString& name, Arbeit arbeit) {
  if (geschlossen_ || laufend_.contains(name) || !arbeit) return false;
  laufend_.insert(name);
  try {
    std::thread([kasten = briefkasten_, name, arbeit = std::move(arbeit)] {
      benennen(name.toStdString());
      QVariant wert;
      QVariant fehler;
      try {
        wert = arbeit();
      } catch (...) {
        wert = QVariant();
        fehler = fehler_aus(std::current_exception());
      }
      kasten->abgeben(name, wert, fehler);
    }).detach();
  } catch (const std::system_error&) {
    laufend_.remove(name);
    return false;
  }
  Q_EMIT gestartet(name);
  return true;
}

void Auftraege::angekommen(const QString& name, const QVariant& wert, const QVariant& fehler) {
  laufend_.remove(name);
  if (geschlossen_) return;
  Q_EMIT fertig(name, wert, fehler);
}

bool mit_frist(const std::string& name, std::function<void()> arbeit, double warte_s) {
  struct Stand {
    std::mutex sperre;
    std::condition_variable cv;
    bool fertig = false;
  };
  auto stand = std::make_shared<Stand>();
  try {
    std::thread([stand, name, arbeit = std::move(arbeit)] {
      benennen(name);
      try {
        if (arbeit) arbeit();
      } catch (...) {
      }
      std::lock_guard lock(stand->sperre);
      stand->fertig = true;
      stand->cv.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  std::unique_lock lock(stand->sperre);
  const auto frist = std::chrono::duration<double>(std::max(0.0, warte_s));
  return stand->cv.wait_for(lock, frist, [&] { return stand->fertig; });
}

}  // namespace quorvel::discord_bot::bruecke
