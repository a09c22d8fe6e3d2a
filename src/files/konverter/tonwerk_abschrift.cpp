#include "files/konverter/tonwerk_abschrift.h"

#include <mutex>

namespace quorvel::konverter::ziele_tonwerk {

namespace {

std::mutex& m() {
  static std::mutex x;
  return x;
}
Transkribiere& haken() {
  static Transkribiere h;
  return h;
}

}  // namespace

Transkribiere TRANSKRIBIERE() {
  std::lock_guard g(m());
  return haken();
}

void setze_transkribiere(Transkribiere f) {
  std::lock_guard g(m());
  haken() = std::move(f);
}

}  // namespace quorvel::konverter::ziele_tonwerk
