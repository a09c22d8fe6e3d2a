#include "watch/nicht_stoeren.h"

#include "platform/presence.h"

namespace quorvel::nicht_stoeren {

bool stoerung_verboten() noexcept {
  try {
    const auto zustand = platform::SHQueryUserNotificationState();
    if (!zustand.ok()) return false;
    switch (zustand.value) {
      case platform::QUNS_BUSY:
      case platform::QUNS_RUNNING_D3D_FULL_SCREEN:
      case platform::QUNS_PRESENTATION_MODE:
      case platform::QUNS_APP:
        return true;
      default:
        return false;
    }
  } catch (...) {
    return false;
  }
}

double leerlauf_sekunden() noexcept {
  try {
    const auto ms = platform::MillisecondsSinceLastInput();
    return ms.ok() ? static_cast<double>(ms.value) / 1000.0 : 0.0;
  } catch (...) {
    return 0.0;
  }
}

}  // namespace quorvel::nicht_stoeren
