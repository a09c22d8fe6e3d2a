#pragma once

#include <string>
#include <utility>
#include <vector>

// How the recording child comes about: its command line, the detached start
// in a session of its own that outlives the application, and the starter
// hop in between, which makes the recording process a grandchild whose
// parent is already gone.
namespace quorvel::sitzung_kind {

inline constexpr const char* FLAG = "--sitzung-kind";
inline constexpr const char* ROLLE_STARTER = "starter";
inline constexpr const char* ROLLE_LAUF = "lauf";
inline constexpr const char* NACHBAU_ENV = "QUORVEL_SITZUNG_KIND_NACHBAU";
inline constexpr const char* IM_PROZESS_ENV = "QUORVEL_SITZUNG_IM_PROZESS";
inline constexpr const char* PROTOKOLL = "aufnahme.log";
inline constexpr double START_FRIST_S = 60.0;
inline constexpr double OEFFNEN_FRIST_S = 60.0;
inline constexpr double PULS_S = 0.1;
inline constexpr double VERWAIST_S = 10800.0;
inline constexpr double ANMELDE_FRIST_S = 5.0;

// The running executable (asked of the system, never taken from the start
// arguments) and FLAG.
std::vector<std::string> kind_befehl();

// Starts `argv` in a session of its own, standard input, output and error
// on the null device, no descriptor of ours inherited, `env` set over our
// environment. Nobody keeps a handle or waits; the ended process is reaped.
// Raises std::system_error when it cannot be started.
void abgekoppelt(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env = {});

// The starter role: starts the recording process (`kind_befehl`, "lauf",
// port, id) and answers the exit code, 0 when it started and 3 when not.
int starter(const std::string& port, const std::string& kennung) noexcept;

}  // namespace quorvel::sitzung_kind
