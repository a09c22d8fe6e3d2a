#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop's default handler for a URL or a local path, as ShellExecuteW
// with "open" reaches it: xdg-open, else the desktop portal. Test and
// measurement runs never start a handler: they record what would have been
// opened.
namespace quorvel::platform {

// True when the handler was started (or the call recorded).
bool shell_open(const std::string& ziel);

// Opens the file manager at the folder of `datei` with that file selected,
// as Explorer's "/select," does. Nothing is waited for; a file manager that
// cannot be reached opens the folder instead. False when nothing could be
// started.
bool im_dateimanager_zeigen(const std::string& datei);

// Explorer's argument that opens the folder of `datei` with it selected:
// /select,"<datei>". Explorer takes no escapes inside those quotes, so a
// name with a double quote or a control character, which no Windows path
// holds, gives none: it could leave its quotes and add arguments.
std::optional<std::string> explorer_auswahl(std::string_view datei);

// What this process handed to shell_open in a test run, oldest first; the
// files shown in the file manager come as "select:" and the path.
std::vector<std::string> sim_shell_geoeffnet();
void sim_shell_leeren();

}  // namespace quorvel::platform
