#include "app/start/update_rueckgabe.h"

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/fenster/hauptfenster.h"
#include "app/verdrahtung/nachbarn.h"

namespace quorvel::start {

std::optional<std::uintptr_t> update_anzeige_lesen() noexcept {
  try {
    return verdrahtung::nachbarn::alle().update.rueckgabe_anzeige();
  } catch (...) {
    return std::nullopt;
  }
}

void update_rueckgabe(controller::Controller& c, fenster::Hauptfenster& win, std::uintptr_t hwnd, std::uintptr_t anzeige) noexcept {
  try {
    verdrahtung::nachbarn::alle().update.rueckgabe(win, hwnd, anzeige, c.app_update());
  } catch (...) {
    verdrahtung::log_internal("update_rueckgabe", std::current_exception());
  }
}

}  // namespace quorvel::start
