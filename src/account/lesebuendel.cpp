#include "account/lesebuendel.h"

#include "account/zustand_intern.h"

namespace quorvel::account {

namespace intern {

Buendel& buendel() {
  thread_local Buendel b;
  return b;
}

}  // namespace intern

lesebuendel::lesebuendel(Erbe erbe) : _aussen(intern::buendel().aktiv) {
  if (_aussen) return;
  intern::buendel().aktiv = true;
  intern::buendel().ergebnis = std::move(erbe);
}

lesebuendel::~lesebuendel() {
  if (_aussen) return;
  intern::buendel().aktiv = false;
  intern::buendel().ergebnis.reset();
}

Erbe buendel_mitgeben() {
  const auto& b = intern::buendel();
  return b.aktiv ? b.ergebnis : nullptr;
}

}  // namespace quorvel::account
