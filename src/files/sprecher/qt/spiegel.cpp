#include "files/sprecher/qt/spiegel.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariant>

#include <array>

namespace quorvel::sprecher::qt {
namespace {

// The controller states in which a dictation is under way.
constexpr std::array<const char*, 4> DIKTAT = {"inserting", "transcribing", "listening", "loading"};

}  // namespace

Zustandsspiegel::Zustandsspiegel(QObject& backend, std::shared_ptr<std::atomic<bool>> aktiv)
    : QObject(&backend), backend_(&backend), aktiv_(std::move(aktiv)) {
  const QMetaObject* mo = backend.metaObject();
  const int i = mo->indexOfProperty("state");
  if (i >= 0) {
    const QMetaProperty p = mo->property(i);
    if (p.hasNotifySignal()) {
      const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("lesen()"));
      connect(&backend, p.notifySignal(), this, slot);
    }
  }
  lesen();
}

bool Zustandsspiegel::ist_diktat(const QString& zustand) {
  for (const char* z : DIKTAT)
    if (zustand == QLatin1String(z)) return true;
  return false;
}

void Zustandsspiegel::lesen() {
  bool aktiv = false;
  try {
    if (backend_) {
      const QVariant v = backend_->property("state");
      aktiv = v.isValid() && !v.isNull() && ist_diktat(v.toString());
    }
  } catch (...) {
    aktiv = false;
  }
  aktiv_->store(aktiv, std::memory_order_release);
}

}  // namespace quorvel::sprecher::qt
