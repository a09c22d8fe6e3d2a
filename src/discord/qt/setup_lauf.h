#pragma once

// What the set-up service and its worker share. Private to src/discord/qt.
#include <QMetaObject>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "discord/qt/discord_setup.h"

namespace quorvel::discord_einrichtung {

// The way from the worker back to the service. It outlives the service:
// a job still running when the service goes posts into nothing.
struct SetupPost {
  std::mutex m;
  DiscordSetup* ziel = nullptr;  // under m; none once the service is gone
  std::shared_ptr<discord_pushmute::PushMuteGuard> cleanup_guard;  // under m
  std::atomic<qint64> aktiv{-1};  // the running job's generation; -1: none

  // Queued to the interface thread in the order of the calls.
  void senden(qint64 generation, QVariantMap werte, bool ende) {
    const std::lock_guard lock(m);
    if (!ziel) return;
    DiscordSetup* z = ziel;
    QMetaObject::invokeMethod(
        z,
        [z, generation, werte = std::move(werte), ende] {
          if (ende) {
            Q_EMIT z->_finished(generation, werte);
          } else {
            Q_EMIT z->_message(generation, werte);
          }
        },
        Qt::QueuedConnection);
  }
  std::shared_ptr<discord_pushmute::PushMuteGuard> guard() {
    const std::lock_guard lock(m);
    return cleanup_guard;
  }
  void setze_guard(std::shared_ptr<discord_pushmute::PushMuteGuard> g) {
    const std::lock_guard lock(m);
    cleanup_guard = std::move(g);
  }
};

// One job: what the worker reads, fixed before its thread starts.
struct SetupLauf {
  qint64 generation = 0;
  std::string aktion;
  std::shared_ptr<Abbruch> abbruch;
  Adapter adapter;
  bool preview = false;
  bool ohne_neustart = false;
  SetupUhr uhr;
  std::shared_ptr<SetupPost> post;

  // Set as the thread's very last act.
  std::mutex m;
  std::condition_variable cv;
  bool fertig = false;

  void melden(QVariantMap werte) { post->senden(generation, std::move(werte), false); }
};

// The thread body: runs the job, posts its end once, then marks itself done.
void setup_job(const std::shared_ptr<SetupLauf>& lauf) noexcept;

}  // namespace quorvel::discord_einrichtung
