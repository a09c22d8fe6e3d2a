#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "account/qt/legal_gate.h"

// What the gate's two halves (the checks and the actions) share.
namespace quorvel::account {

// Shared by the gate and its worker threads, so a worker never reaches a
// gate that is gone: results go through `kontext` (in the gate's thread)
// and are applied only while `gate` still points at it.
struct LegalGate::Geteilt {
  QObject* kontext = nullptr;
  QPointer<LegalGate> gate;
  std::mutex nachhol_lock;
  std::optional<Nachholen> nachholen;

  ~Geteilt() {
    if (kontext) kontext->deleteLater();
  }
  // Runs `fn` on the gate's thread while the gate exists.
  template <typename F>
  static void zum_gate(const std::shared_ptr<Geteilt>& g, F fn) {
    QMetaObject::invokeMethod(
        g->kontext,
        [g, fn = std::move(fn)]() mutable {
          if (LegalGate* gate = g->gate) fn(*gate);
        },
        Qt::QueuedConnection);
  }
};

// One worker thread with the mark of its end, so the quit can wait for it
// with a bound.
struct LegalGate::Lauf {
  std::thread faden;
  std::mutex m;
  std::condition_variable cv;
  bool fertig = false;
};

namespace legal_gate {

// The mask's sentence in the interface language.
std::string text(std::string_view de, std::string_view en);
// A German sentence of the lower layers in the interface language.
std::string uebersetzt(const std::string& meldung);
// One line "[----] <text>" in the program log; never raises.
void protokoll(const std::string& text) noexcept;
bool ist_gast(const std::optional<AccountState>& st) noexcept;
// Saves a voluntary choice still owed (on a check's worker thread); a
// failed attempt is put back with one try less, unless a newer one came.
void wahl_nachholen(LegalGate::Geteilt& g);

}  // namespace legal_gate
}  // namespace quorvel::account
