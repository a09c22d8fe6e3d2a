#include "account/qt/legal_gate.h"

#include "account/legal_acceptance.h"

namespace quorvel::account {

LegalGate::LegalGate(QObject* parent, bool (*akzeptiert)() noexcept)
    : QObject(parent), lesen_(akzeptiert ? akzeptiert : &legal_acceptance::cached_accepted), stand_(lesen_()) {}

void LegalGate::refresh() {
  if (beendet_) return;
  const bool jetzt = lesen_();
  if (jetzt == stand_) return;
  stand_ = jetzt;
  Q_EMIT changed();
  if (jetzt) Q_EMIT syncEnabled();
}

}  // namespace quorvel::account
