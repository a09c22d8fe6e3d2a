#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "records/history/history.h"

// What the History's files share: the binding key, the file names of a key,
// and how stored values read.
namespace quorvel::history {

// A binding key: trimmed and lower-cased; empty means device-local.
std::string schluessel(std::string_view key);

// History and trash file of a key; the device-local pair for the empty key.
std::pair<fs::path, fs::path> _paths_for(std::string_view key);

// The emergency append file of a key: its history file's stem + "_notfall.jsonl".
fs::path _notfall_path_for(std::string_view key);

// The part of a file name that stands for an account key. Keys come from
// outside: every character that could lead out of the folder (or, on
// Windows, into a stream or device name) is written as %XX, and "%" too, so
// no two keys share a name. The statistics files use the same rule.
std::string dateiname_teil(std::string_view key);

// A stored time field as seconds; missing, empty or not a number counts 0.
double zeit_von(const Eintrag& eintrag, const char* feld = "ts");

// Whether a stored value counts as given: not null, false, 0 or empty.
bool wahr(const nlohmann::ordered_json& wert);

}  // namespace quorvel::history
