#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Account-bound data on disk, protected for the current user with the
// account key bound into the protection, so neither another user nor another
// account of the same user can read it. Two forms: a whole JSON document
// replaced atomically ("QVV1" and the protected blob), and a line file of one
// protected record per line, the emergency store when a whole write fails.
// Readers tell a missing file from an unreadable one; an unreadable file is
// kept by the damaged-file safekeeping before any caller can replace it.
// Protection is always available here, so nothing is ever written in plain
// text; older plain files are still read (and protected when a key is given).
// Nothing here raises.
namespace quorvel::crypto_store {

using Bytes = std::vector<std::uint8_t>;

// Reading states.
inline constexpr const char* FEHLT = "fehlt";    // no file: start from the default
inline constexpr const char* OK = "ok";          // a value was read
inline constexpr const char* KAPUTT = "kaputt";  // a file exists but gave no value: never overwrite it

// The fixed application entropy, alone for data without an account.
std::span<const std::uint8_t> ENTROPY();

// The entropy of an account key: trimmed and lower-cased, so keys that differ
// only in case or surrounding blanks share one.
Bytes entropy_for(std::string_view key);

// Protects (`encrypt`) or unprotects `data` for the current user under
// `entropy`; none when that fails (another entropy, user or a damaged blob).
std::optional<Bytes> dpapi(std::span<const std::uint8_t> data, bool encrypt,
                           std::span<const std::uint8_t> entropy = ENTROPY());

// Whether `key` can name account files: no path separators, no "..".
bool key_ist_zulaessig(std::string_view key);

// The value of the JSON file at `path` and its reading state; `standard` with
// FEHLT or KAPUTT. Older forms are rewritten under the account's entropy
// when a key is given.
std::pair<nlohmann::ordered_json, std::string> read_json_status(const std::filesystem::path& path,
                                                                const nlohmann::ordered_json& standard,
                                                                std::string_view key = {});
// The same for a reader that judges the content itself: nothing is written
// here, and `aeltere_form` says that the file lies in an older form, for the
// reader to save again once it found the content sound. A file it finds
// unreadable is then never touched.
std::pair<nlohmann::ordered_json, std::string> read_json_status_unveraendert(const std::filesystem::path& path,
                                                                            const nlohmann::ordered_json& standard,
                                                                            std::string_view key, bool& aeltere_form);
nlohmann::ordered_json read_json(const std::filesystem::path& path,
                                 const nlohmann::ordered_json& standard, std::string_view key = {});

// Replaces the file with `obj`, protected; false leaves the target whole.
bool write_json_atomic(const std::filesystem::path& path, const nlohmann::ordered_json& obj,
                       std::string_view key = {});

// The same for a file that must not exist yet: where anything stands at
// `path` (or appears meanwhile) nothing is written and the answer is false.
bool write_json_new(const std::filesystem::path& path, const nlohmann::ordered_json& obj,
                    std::string_view key = {});

// Appends one protected record, creating the file; false appends nothing.
bool zeile_anhaengen(const std::filesystem::path& path, const nlohmann::ordered_json& obj,
                     std::string_view key = {});

// Replaces a line file with exactly `records`, through the atomic replace;
// false leaves the old file whole. For stores that drop some of their records.
bool zeilen_ersetzen(const std::filesystem::path& path, const std::vector<nlohmann::ordered_json>& records,
                     std::string_view key = {});

// Every readable record of a line file, in order; an unreadable line (a cut
// last line after a crash) costs only itself.
std::vector<nlohmann::ordered_json> zeilen_lesen(const std::filesystem::path& path,
                                                 std::string_view key = {});

// Hands an unreadable file to the damaged-file safekeeping; swallows errors.
void kaputt_melden(const std::filesystem::path& path, std::string_view grund);

}  // namespace quorvel::crypto_store
