#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Who owns the data that was kept before any account signed in on this PC:
// the first account that asks for a kind takes it, every later one is
// refused. The marks survive restarts in one small file.
namespace quorvel::besitz {

inline constexpr const char* DATEI_NAME = "daten-besitz.json";

// Whether the account `key` (trimmed, lower-cased) may take over the
// account-less data of `art` ("history" or "stats"). Without a mark the kind
// is marked for this key, or as "unknown" when account files of the kind
// already lie in `ordner` (default: the app data folder), whose data then
// counts as taken. The mark is on disk before a true answer; an empty key,
// another kind, an unreadable marks file or any failure answers false.
bool darf_erben(std::string_view art, std::string_view key,
                const std::optional<std::filesystem::path>& ordner = std::nullopt);

}  // namespace quorvel::besitz
