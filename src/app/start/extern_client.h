#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// `Quorvel-Daza --extern <command>`: the one-shot client of the external
// trigger for scripts and button decks. It reads the access file, hands one
// line to the running instance over the loopback address and ends with a
// code a script can evaluate. No Qt, no window, no single-instance check.
namespace quorvel::start::extern_client {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_AUFRUF = 2;  // no command, or one outside KOMMANDOS
inline constexpr int EXIT_AUS = 3;     // the user has not switched the trigger on
inline constexpr int EXIT_NEIN = 4;    // refused, or an answer that is none of the three
inline constexpr int EXIT_NICHT_ERREICHBAR = 5;

// `argv`: the arguments after --extern; only the first counts.
int client_main(const std::vector<std::string>& argv) noexcept;
int sende(const std::filesystem::path& appdata, const std::string& befehl,
          std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) noexcept;
void _drucke(std::string_view text) noexcept;

}  // namespace quorvel::start::extern_client
