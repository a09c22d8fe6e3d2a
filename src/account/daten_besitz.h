#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Who owns the data that was kept before any account signed in on this PC:
// the first account that asks for a kind takes it, every later one is
// refused. The marks survive restarts in one small file.
namespace quorvel::daten_besitz {

inline constexpr const char* DATEI_NAME = "daten-besitz.json";
// The owner of data given away to nobody known; never an account key.
inline constexpr const char* UNBEKANNT = "unknown";

// Whether the account `key` (trimmed, lower-cased) may take over the
// account-less data of `art` ("history" or "stats"). Without a mark the kind
// is marked for this key, or as "unknown" when account files of the kind
// already lie in `ordner` (default: the app data folder), whose data then
// counts as taken. The mark is on disk before a true answer; an empty key,
// another kind or a mark that cannot be written answers false. A damaged
// marks file is kept aside and rebuilt from the account files on disk.
bool darf_erben(std::string_view art, std::string_view key,
                const std::optional<std::filesystem::path>& ordner = std::nullopt);

// Who took `art` over: its own mark, else the mark for every kind, else the
// empty text. May rebuild a damaged marks file.
std::string besitzer(std::string_view art, const std::optional<std::filesystem::path>& ordner = std::nullopt);

}  // namespace quorvel::daten_besitz
