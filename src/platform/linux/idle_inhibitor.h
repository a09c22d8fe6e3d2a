#pragma once

#include <string>

// logind's block inhibitor against idle sleep, on the system bus at
// `system_bus`: while the returned descriptor is open the machine does not
// suspend for idleness (the screen may still go dark).
namespace quorvel::platform::linux_desktop {

// The inhibitor's descriptor, or -1 with the reason in `why` when logind
// does not answer or refuses. Never raises.
int idle_inhibitor(const std::string& system_bus, const char* wer, const char* warum, std::string* why) noexcept;

}  // namespace quorvel::platform::linux_desktop
