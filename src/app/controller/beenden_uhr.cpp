#include "app/controller/beenden_uhr.h"

#include <fmt/format.h>

#include "app/verdrahtung/app_log.h"

namespace quorvel::controller {

BeendenUhr::BeendenUhr(std::shared_ptr<platform::Clock> uhr) : uhr_(std::move(uhr)), t_(uhr_->now()) {}

void BeendenUhr::marke(std::string_view name) noexcept {
  try {
    const platform::Micros jetzt = uhr_->now();
    const double dauer = std::chrono::duration<double>(jetzt - t_).count();
    t_ = jetzt;
    if (dauer > BEENDEN_SCHRITT_LANGSAM_S) {
      verdrahtung::log_zeile("beenden", fmt::format("Schritt {} dauerte {:.1f} s", name, dauer));
    }
  } catch (...) {
    // A quit step's timing is worth less than the quit itself.
  }
}

}  // namespace quorvel::controller
