#include "watch/nicht_stoeren.h"

#include <algorithm>
#include <cstdint>

#include "platform/presence.h"

namespace quorvel::nicht_stoeren {

int benachrichtigungs_lage() noexcept {
  try {
    const auto zustand = platform::SHQueryUserNotificationState();
    return zustand.ok() ? zustand.value : 0;
  } catch (...) {
    return 0;
  }
}

bool stoerung_verboten(const std::function<int()>& lage_probe) noexcept {
  try {
    int lage = lage_probe ? lage_probe() : 0;
    return std::find(LAGEN_STOEREND.begin(), LAGEN_STOEREND.end(), lage) != LAGEN_STOEREND.end();
  } catch (...) {
    return false;
  }
}

double leerlauf_sekunden() noexcept {
  try {
    const auto letzte = platform::GetLastInputInfo();
    if (!letzte.ok()) return 0.0;
    std::uint32_t vergangen = platform::GetTickCount() - letzte.value;
    return static_cast<double>(vergangen) / 1000.0;
  } catch (...) {
    return 0.0;
  }
}

}  // namespace quorvel::nicht_stoeren
