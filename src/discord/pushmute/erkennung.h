#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Which Discord processes run now and where Discord is installed: read-only
// questions of the process table and the file system, on the hot path of
// every dictation start. Qt-free.
namespace quorvel::discord::pushmute {

extern const std::set<std::string> DISCORD_NAMES;

// pid -> the name as the process table holds it, every process, in table order.
using NameMap = std::vector<std::pair<int, std::string>>;
// pid -> creation time (seconds): the identity of one running Discord process.
using ProcessMap = std::vector<std::pair<int, double>>;

// PushMuteError "discord.setup.error.permissions" when the table cannot be read.
NameMap process_names();
// The running Discord processes. A Discord-named process that ended
// meanwhile is skipped; one that cannot be identified (no access, or its
// program file is no Discord) raises "discord.setup.error.permissions",
// never silently ignored.
ProcessMap processes();
// A running Discord's executable, else the newest app- folder's (ordered as
// text, app-1.0.9 after app-1.0.10) of Discord, DiscordPTB, DiscordCanary.
std::optional<std::filesystem::path> installed_exe();

struct Probe {
  bool discordRunning = false;
  bool discordInstalled = false;
  bool configured = false;
  bool autoVerified = false;
};
Probe probe();

// Test seam: the process facility in place of this system's; empty restores it.
struct ProzessQuelle {
  std::function<NameMap()> namen;
  // The program file and creation time of `pid`; none: it has ended. Raises
  // for any other failure.
  std::function<std::optional<std::pair<std::filesystem::path, double>>(int)> identitaet;
};
void set_prozess_quelle_fuer_tests(ProzessQuelle quelle);

}  // namespace quorvel::discord::pushmute
