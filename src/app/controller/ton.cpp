// The dictation reaches the ducking controller only through these hooks, so
// a missing or failing ducking controller costs nothing but the ducking
// itself.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "audio/ducking/ton.h"
#include "audio/tonsteuerung.h"

namespace quorvel::controller {

void Controller::_ton_einrichten() noexcept {
  try {
    auto ton = std::make_shared<daempfung::Tonsteuerung>();
    {
      auto daten = config_->data();
      ton->configure(*daten);
    }
    ton_.store(std::move(ton));
  } catch (...) {
    ton_.store(nullptr);
    verdrahtung::log_internal("ton_init", std::current_exception());
  }
}

void Controller::_ton_konfigurieren(const Json& data) noexcept {
  try {
    if (const auto ton = ton_.load()) ton->configure(data);
  } catch (...) {
  }
}

void Controller::_ton_beenden() noexcept {
  try {
    if (const auto ton = ton_.load()) ton->beenden();
  } catch (...) {
  }
}

void Controller::_ton_ab() noexcept {
  const auto ton = ton_.load();
  if (!ton) return;
  try {
    ton->absenken();
  } catch (...) {
    verdrahtung::log_internal("ton_ab", std::current_exception());
  }
}

void Controller::_ton_zurueck(bool sofort) noexcept {
  const auto ton = ton_.load();
  if (!ton) return;
  try {
    if (sofort) {
      ton->sofort_zurueck();
    } else {
      ton->zurueck();
    }
  } catch (...) {
    verdrahtung::log_internal("ton_zurueck", std::current_exception());
  }
}

}  // namespace quorvel::controller
