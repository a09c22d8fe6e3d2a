#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

// The Windows firewall as the phone port's rule reaches it: `netsh` read
// without a window, and one elevated start (ShellExecuteExW "runas") that
// changes the rules behind the user's elevation prompt. Linux has no
// counterpart, so this build always runs the simulated firewall: a rule
// table per process that the simulated `netsh` lists and changes, and a
// prompt a test accepts, declines or lets fail. Every start is recorded.
namespace quorvel::platform::firewall {

// The user declined the elevation prompt.
inline constexpr std::uint32_t ERROR_CANCELLED = 1223;

struct NetshAusgabe {
  // -1 when netsh could not start or was killed at the time limit.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs netsh with these arguments, without a window, killed at `zeitgrenze`.
NetshAusgabe netsh(const std::vector<std::string>& argumente, std::chrono::milliseconds zeitgrenze);

// Starts `datei` elevated with `parameter`, hidden, and waits at most
// `warte` for it: its exit code. ERROR_CANCELLED when the user declined the
// prompt; another code when the start failed.
Result<std::uint32_t> erhoeht_ausfuehren(const std::string& datei, const std::string& parameter,
                                         std::chrono::milliseconds warte);

// The command interpreter of the system folder. Never %ComSpec%, which any
// process of the user can point at a program of its choice before the
// elevated start.
std::string system_cmd();

// The simulated firewall's rule: the fields `netsh ... add rule` sets.
struct SimRegel {
  std::string name;
  std::string dir;
  std::string action;
  std::string protocol;
  std::string localport;
  std::string remoteip;
  std::string program;
  std::string profile;
  std::string enable;
  bool operator==(const SimRegel&) const = default;
};

enum class SimPrompt { Annehmen, Ablehnen, Fehlschlagen };

struct SimNetsh {
  bool vorhanden = true;
  // Runs past any time limit: reported as killed.
  bool haengt = false;
  // Raw bytes netsh writes instead of the listing of the rule table, with
  // this exit code.
  bool eigene_ausgabe = false;
  std::string ausgabe{};
  int exit_code = 0;
};

void sim_setze_prompt(SimPrompt prompt);
void sim_setze_netsh(SimNetsh netsh);
void sim_setze_regeln(std::vector<SimRegel> regeln);
std::vector<SimRegel> sim_regeln();
// The elevated starts, as "<datei> <parameter>", oldest first; a declined
// or failed prompt is recorded too.
std::vector<std::string> sim_erhoehte_starts();
// The netsh reads, as their arguments joined by blanks.
std::vector<std::string> sim_netsh_aufrufe();
void sim_zuruecksetzen();

}  // namespace quorvel::platform::firewall
