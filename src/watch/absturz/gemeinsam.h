#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Small pieces the crash module's files share.
namespace quorvel::absturz::intern {

// The file's bytes as UTF-8 text, bad bytes replaced; none when unreadable.
std::optional<std::string> lesen(const std::filesystem::path& pfad) noexcept;

// "YYYY-MM-DD HH:MM:SS" as local time in Unix seconds; none when it is no
// valid time.
std::optional<double> lokale_zeit(std::string_view text) noexcept;
// The same read as UTC.
std::optional<double> utc_zeit(std::string_view text) noexcept;

std::string getrimmt(std::string_view s);
std::string klein(std::string_view s);
// The part after the last "\" or "/" or after a drive colon.
std::string letzte_komponente(std::string_view s);

// The current time in Unix seconds, with fraction.
double jetzt_s() noexcept;

// Whether the environment variable is exactly "1".
bool schalter(const char* name) noexcept;

}  // namespace quorvel::absturz::intern
