#include "watch/verbrauch.h"

#include <mutex>

#include "models/auslastung.h"

namespace quorvel::verbrauch {
namespace {

std::mutex zentrale_lock;
Zentrale& zentrale() {
  static Zentrale z;
  return z;
}

}  // namespace

void diktat_fertig(const DiktatFertig& diktat) noexcept {
  try {
    Zentrale z;
    {
      const std::lock_guard lock(zentrale_lock);
      z = zentrale();
    }
    if (z) z(diktat);
  } catch (...) {
  }
}

std::string geraet_von(std::string_view backend, std::string_view variant) noexcept {
  try {
    return auslastung::rechnet_auf_gpu(backend, variant) ? "gpu" : "cpu";
  } catch (...) {
    return "";
  }
}

void setze_zentrale(Zentrale z) {
  const std::lock_guard lock(zentrale_lock);
  zentrale() = std::move(z);
}

}  // namespace quorvel::verbrauch
