#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The volume guardian: a windowless grandchild of the program, outside its
// process group, that waits for the program's end and then puts the
// journal's values back. It is the program's own executable started with
// "--ton-waechter": "starter" starts "wacht" and ends at once, so the
// guardian has no living parent and survives a kill of the whole group.
namespace quorvel::daempfung {

// Only the program's own executable can be its guardian; a test binary
// never starts one.
void waechter_erlauben();
bool waechter_erlaubt();

// Whether this process ends with a job it is in (then the guardian's
// starter asks to leave it). False on any failure.
bool _in_job() noexcept;

// The guardian's command line: this executable, "--ton-waechter", the
// sub-command and the further arguments.
std::vector<std::string> waechter_argv(const std::string& unterbefehl, const std::vector<std::string>& weiter);
// The PID of a live guardian from journal path + ".wpid", 0 when none
// shows up within `warten` seconds. Never raises.
long long waechter_pid_lesen(const std::filesystem::path& pfad, double warten = 0.0) noexcept;
// Starts the guardian for this run; its PID once it shows up within
// `warten`, else 0. A failed start raises.
long long starte_waechter(const std::filesystem::path& pfad, double warten = 1.5);

}  // namespace quorvel::daempfung

namespace quorvel::ton_waechter {

// Hands a journal of the voice-chat mute guard back to its owner.
using DiscordRueckkehr = std::function<void(const std::filesystem::path&)>;

// The "--ton-waechter" branch: 0 done, 1 failure, 2 wrong arguments, 3 not
// the expected program run.
int main(const std::vector<std::string>& argumente, const DiscordRueckkehr& discord = {});

int _starter(const std::filesystem::path& pfad, long long pid, long long startzeit);
int _wacht(const std::filesystem::path& pfad, long long pid, long long startzeit, const DiscordRueckkehr& discord = {});
int _aufraeumen(const std::filesystem::path& pfad, const DiscordRueckkehr& discord = {});
void _log(const std::filesystem::path& pfad, const std::string& text) noexcept;

}  // namespace quorvel::ton_waechter
