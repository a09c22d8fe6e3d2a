#include "sessions/sitzung/anschluss.h"

#include <mutex>

namespace quorvel::sitzung {
namespace {

std::mutex& sperre() {
  static std::mutex m;
  return m;
}

Anschluesse& stand() {
  static Anschluesse a;
  return a;
}

}  // namespace

void anschliessen(Anschluesse a) {
  std::lock_guard l(sperre());
  stand() = std::move(a);
}

Anschluesse anschluesse() {
  std::lock_guard l(sperre());
  return stand();
}

}  // namespace quorvel::sitzung
