#include "app/fenster/fortschrittsbahn.h"

#include "app/controller/controller.h"

namespace quorvel::fenster {

bool ladebalken_an(const config::Config* cfg) noexcept {
  try {
    if (!cfg) return false;
    const auto wert = cfg->get("ladebalken_aktiv", false);
    if (wert.is_boolean()) return wert.get<bool>();
    if (wert.is_number()) return wert.get<double>() != 0.0;
    return false;
  } catch (...) {
    return false;
  }
}

Fortschrittsbahn::Fortschrittsbahn(controller::Controller& ctrl)
    : sender_([&ctrl](int fertig, int gesamt) { Q_EMIT ctrl.sig_fortschritt(fertig, gesamt); }),
      config_(&ctrl.config()) {}

bool Fortschrittsbahn::operator()(double fertig, double gesamt) {
  if (!sender_) return false;
  if (an()) {
    sender_(static_cast<int>(fertig), static_cast<int>(gesamt));
    steht_ = true;
    return true;
  }
  if (steht_) {
    sender_(0, 0);
    steht_ = false;
  }
  return false;
}

}  // namespace quorvel::fenster
