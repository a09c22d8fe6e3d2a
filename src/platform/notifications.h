#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The desktop's notices and the program's name on the desktop. On this
// system a notice goes to the notification server of the session bus
// (org.freedesktop.Notifications) with the program's name and icon; without
// a bus or a server the caller shows it its own way. Test and measurement
// runs never reach the desktop: they record the notice and answer "not
// shown", so the caller's own way runs as before.
namespace quorvel::platform {

// How the desktop knows the program: its name, the id of its desktop entry
// ("quorvel" for quorvel.desktop) and its icon's name in the icon theme.
struct ProgramIdentity {
  std::string name = "Quorvel";
  std::string desktop_id = "quorvel";
  std::string icon = "quorvel";
};
void set_program_identity(ProgramIdentity identity);
ProgramIdentity program_identity();

struct Notice {
  std::string title;
  std::string body;
  int timeout_ms = -1;  // -1: the server's own choice
};

// Hands the notice to the desktop's notification server without waiting
// for it: a server that is slow or hangs costs the caller nothing, and the
// notices after it still go out. `not_shown` runs when no server took this
// one (on a thread of the notices' own; in test runs at once, on the
// caller's), so the caller can show it its own way.
void show_desktop_notice(const Notice& notice, std::function<void()> not_shown = {});

// Whether the notification server holds notices back (do not disturb); none
// when there is none or it does not say.
std::optional<bool> desktop_notices_inhibited();

// What test runs handed to show_desktop_notice, oldest first.
std::vector<Notice> sim_desktop_notices();
void sim_desktop_notices_clear();

}  // namespace quorvel::platform
