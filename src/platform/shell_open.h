#pragma once

#include <string>
#include <vector>

// The desktop's default handler for a URL or a local path, as ShellExecuteW
// with "open" reaches it. Test and measurement runs never start a handler:
// they record what would have been opened.
namespace quorvel::platform {

// True when the handler was started (or the call recorded).
bool shell_open(const std::string& ziel);

// What this process handed to shell_open in a test run, oldest first.
std::vector<std::string> sim_shell_geoeffnet();
void sim_shell_leeren();

}  // namespace quorvel::platform
