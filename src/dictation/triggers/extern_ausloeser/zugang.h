#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// The token of this start and the access file through which the client
// finds it. The file is the user's alone from its creation, rewritten at
// every start and left behind at the end; no log line carries the token.
namespace quorvel::extern_ausloeser {

inline constexpr const char* DATEI = "extern.json";

// 16 bytes of the system's secure random source as 32 lower-case hex digits;
// raises when the source fails.
std::string neues_token();
std::filesystem::path zugang_pfad(const std::filesystem::path& appdata);
// True when the access file holds `port` and `token`.
bool schreibe_zugang(const std::filesystem::path& appdata, int port, const std::string& token) noexcept;
// (port, token) of a usable access file, else none.
std::optional<std::pair<int, std::string>> lese_zugang(const std::filesystem::path& appdata) noexcept;

}  // namespace quorvel::extern_ausloeser
