#pragma once

#include <string>
#include <string_view>

#include "dictation/textrules/dictionary.h"

// Shared inside the dictionary store: keys, the record's shape, binding.
namespace quorvel::dictionary {

// Adds each of "replacements", "terms" and "blockwords" that `data` lacks.
void ergaenze(Record& data);
// A key of the wrong type starts anew (an empty map or list).
void typen_richten(Record& data);

// Trimmed and lower-cased, the form every key takes in the store.
std::string normal_key(std::string_view key);

// For a newly bound, non-empty `key`: the guest's dictionary passes to it, or
// else the device's older shared dictionary is adopted once and protected in
// place. Raises on file errors; the binding has already happened.
void uebernehmen(const std::string& key);

}  // namespace quorvel::dictionary
