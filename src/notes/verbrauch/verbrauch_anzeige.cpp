#include "notes/verbrauch/verbrauch.h"

#include "platform/clock.h"

namespace quorvel::sprachnotizen::verbrauch {

std::vector<Anzeige> Verbrauch::oben() const {
  std::vector<Probe> letzte_drei;
  {
    const std::lock_guard lock(lock_);
    const auto& ring = verlauf_.eintraege();
    const std::size_t n = std::min<std::size_t>(3, ring.size());
    letzte_drei.assign(ring.end() - static_cast<std::ptrdiff_t>(n), ring.end());
  }
  return verbrauch::oben(letzte_drei);
}

std::vector<Anzeige> Verbrauch::kacheln() const {
  const auto neueste = letzte();
  return verbrauch::kacheln(neueste ? &*neueste : nullptr);
}

std::vector<Anteil> Verbrauch::teile(int g, const TeileWahl& wahl) const {
  const auto neueste = letzte();
  return verbrauch::teile(neueste ? &*neueste : nullptr, g, wahl);
}

Graph Verbrauch::graph(int g, int z) const {
  const double jetzt_unix = uhr_->wall_seconds();
  Reihe r;
  {
    const std::lock_guard lock(lock_);
    r = verlauf_.reihe(g, z, jetzt_unix);
  }
  return verbrauch::graph(r, g, z);
}

}  // namespace quorvel::sprachnotizen::verbrauch
