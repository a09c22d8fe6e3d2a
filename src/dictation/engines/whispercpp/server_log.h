#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The server's own log whispercpp.log: where it lies, its upkeep before each
// start, its end since this server's start, and the plain sentence for a
// start that ended with an exit code.
namespace quorvel::whispercpp {

inline constexpr std::int64_t LOG_MAX_BYTES = 2097152;
inline constexpr std::int64_t LOG_BEHALTEN_BYTES = 1048576;

std::filesystem::path server_log_pfad();

// Trims the log to its newest LOG_BEHALTEN_BYTES when it is larger than
// LOG_MAX_BYTES and no process writes to it: bytes removed, 0, or -1.
// Never throws.
std::int64_t server_log_begrenzen(const std::filesystem::path& pfad) noexcept;

// The log from the later of `ab` and `groesse` bytes before its end, decoded
// as UTF-8 with replacement; "" when it cannot be read.
std::string protokoll_ende(const std::filesystem::path& pfad, std::int64_t groesse = 8192, std::int64_t ab = 0);

// The user sentence for a start that ended with `code`: the runtime sentence
// for a loader code, else the general one; German or English.
std::string startfehler_text(std::optional<std::int64_t> code);

}  // namespace quorvel::whispercpp
