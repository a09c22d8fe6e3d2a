#pragma once

#include <filesystem>
#include <optional>

// The line status GetSystemPowerStatus reports, read from the kernel's power
// supply class.
namespace quorvel::platform {

// True on mains power, also on a machine without a battery; false on
// battery; none when a battery is there but neither it nor an adapter says
// which. Never raises.
std::optional<bool> on_mains_power();

// The batteries' charge in percent (their mean), none without a battery
// that names it. Never raises.
std::optional<int> battery_percent();

// Test seam: the supplies are read below `folder` instead; an empty path
// restores the kernel's.
void set_power_supply_folder(std::filesystem::path folder);

}  // namespace quorvel::platform
