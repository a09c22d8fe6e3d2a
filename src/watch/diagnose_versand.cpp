#include "watch/diagnose_versand.h"

#include <cmath>

#include "watch/uhr.h"

namespace quorvel::diagnose_versand {

Zustand::Zustand(std::function<double()> uhr, double pause)
    : uhr_(uhr ? std::move(uhr) : std::function<double()>(uhr::monoton)), pause_(pause) {}

std::int64_t Zustand::beginnen() {
  std::lock_guard lock(lock_);
  if (stand_.status == "sendet" || uhr_() < bis_) return 0;
  ++auftrag_;
  stand_ = Stand{"sendet", "", 0};
  return auftrag_;
}

bool Zustand::abschliessen(std::int64_t auftrag, bool erfolg, const std::string& fehler) {
  std::lock_guard lock(lock_);
  if (auftrag != auftrag_ || stand_.status != "sendet") return false;
  if (erfolg) {
    bis_ = uhr_() + pause_;
    stand_ = Stand{"gesendet", "", static_cast<int>(std::ceil(pause_))};
  } else {
    bis_ = 0.0;
    stand_ = Stand{"fehler", fehler.empty() ? OHNE_NETZ : fehler, 0};
  }
  return true;
}

bool Zustand::aktualisieren() {
  std::lock_guard lock(lock_);
  const int rest = std::max(0, static_cast<int>(std::ceil(bis_ - uhr_())));
  if (rest == stand_.rest) return false;
  stand_.rest = rest;
  if (rest == 0 && stand_.status == "gesendet") stand_.status.clear();
  return true;
}

bool Zustand::pause_laeuft() const {
  std::lock_guard lock(lock_);
  return stand_.status == "gesendet" && stand_.rest > 0;
}

Stand Zustand::stand() const {
  std::lock_guard lock(lock_);
  return stand_;
}

}  // namespace quorvel::diagnose_versand
