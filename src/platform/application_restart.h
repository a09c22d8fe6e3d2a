#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Windows' restart of a crashed program (RegisterApplicationRestart). This
// system restarts nothing: the registration is recorded for the running
// process, so a test sees what would have been registered.
namespace quorvel::platform {

inline constexpr std::int32_t S_OK = 0;
inline constexpr std::int32_t E_INVALIDARG = static_cast<std::int32_t>(0x80070057);

// S_OK, or E_INVALIDARG for a command line over 1024 characters (UTF-16
// units, as Windows counts).
std::int32_t register_application_restart(const std::u16string& command_line, std::uint32_t flags);

struct RestartRegistration {
  std::u16string command_line;
  std::uint32_t flags = 0;
};

// Test seams: what the process registered last, if anything; forget it.
std::optional<RestartRegistration> registered_restart();
void clear_registered_restart();

}  // namespace quorvel::platform
