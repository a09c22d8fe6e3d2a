#include "audio/ducking/sicher.h"

#include <exception>

#include "core/logging.h"

namespace quorvel::daempfung {

bool _sicher(const std::function<void()>& fn) noexcept {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    logging::get("ton").debug("Tonaufruf scheitert: {}", e.what());
  } catch (...) {
    logging::get("ton").debug("Tonaufruf scheitert: {}", "unknown failure");
  }
  return false;
}

std::optional<double> _sicher(const std::function<double()>& fn) noexcept {
  std::optional<double> wert;
  _sicher(std::function<void()>([&] { wert = fn(); }));
  return wert;
}

}  // namespace quorvel::daempfung
