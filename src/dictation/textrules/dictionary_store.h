#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dictation/textrules/dictionary.h"

// The stored dictionary: one encrypted file per account or guest
// ("dictionary-<key>.json"), the device-local "dictionary.json" while no
// account is bound, the one-time adoption of that older shared file by the
// first account on a device, and a guest's dictionary passing to the account
// the guest becomes. The binding is one per process.
//
// Many threads read the dictionary while term learning changes it: readers
// take the published snapshot, a save publishes a new one.
namespace quorvel::dictionary {

// An account key that could name a file outside the data folder (a path
// separator or ".."); the binding stays as it was.
class UngueltigerKontoschluessel : public std::invalid_argument {
 public:
  UngueltigerKontoschluessel();
};

inline constexpr const char* DICT_NAME = "dictionary.json";
inline constexpr const char* OWNER_NAME = "legacy-dictionary-owner.json";

// A new record with empty "replacements", "terms" and "blockwords".
Record empty_record();

std::string current_account();
// Binds the store to `key` (trimmed, lower-cased; empty unbinds) and runs the
// guest hand-over and the adoption of "dictionary.json". Raises
// UngueltigerKontoschluessel for a key that could leave the data folder;
// nothing else escapes.
void set_account(std::string_view key);

// Reads and decrypts the bound key's file on every call and publishes the
// result as the snapshot.
Record load();
// Writes a cleaned copy of `data` for the key bound now and publishes it;
// `data` gains the three keys it lacked. A failed write is not reported and
// leaves the previous file whole.
void save(Record& data);

// The record last loaded or saved for the bound key (loaded on first use).
std::shared_ptr<const Record> snapshot();
// A copy of the snapshot, the loader of the text stages.
Record gespeichert();

std::filesystem::path DICT_PATH();
// Raises UngueltigerKontoschluessel like set_account.
std::filesystem::path _path_for(std::string_view key);
bool _account_file_exists();
std::filesystem::path _legacy_owner_path();
std::optional<std::string> _legacy_owner();
// Lone surrogate halves in every string (keys included) become U+FFFD.
Record _ohne_lose_surrogate_tief(const Record& wert);

// Replacements, terms and blockwords as CSV text (header, CR LF). An absent
// or empty record exports the stored one.
std::string to_csv(const Record* data);
// Merges the CSV records of `text` into `data` (changed in place) or, when
// absent, into a new empty record; never deletes an entry.
Record from_csv(std::string_view text, Record* data);
// Writes to_csv to `path` as UTF-8 without byte-order mark; raises
// std::system_error when the file cannot be written.
std::filesystem::path export_to(const std::filesystem::path& path, const Record* data);
// Reads `path` (UTF-16 by its byte-order mark, UTF-8, Windows-1252), merges
// it into `data` or the stored record and saves the result. Raises
// std::system_error when the file cannot be read; then nothing is saved.
Record import_from(const std::filesystem::path& path, Record* data);

}  // namespace quorvel::dictionary
