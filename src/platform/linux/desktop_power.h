#pragma once

#include <optional>
#include <string>

#include "platform/presence.h"

// The power status as the desktop's UPower knows it, on the system bus: on
// battery (OnBattery), the charge of the display device, and the power-saver
// profile of the power-profiles daemon where one runs.
namespace quorvel::platform::linux_desktop {

// None when UPower does not answer on `system_bus` within a short bound.
std::optional<PowerStatus> upower_status(const std::string& system_bus);

// The kernel's power supplies: the same answers without UPower.
PowerStatus power_supply_status();

}  // namespace quorvel::platform::linux_desktop
