#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "discord/leveldb/js_wert.h"

// Local Storage values: one format byte (0 UTF-16LE, 1 Latin-1) and the
// script's JSON text. A value is written back in the format it was read in.
namespace quorvel::discord::leveldb {

// ProfileError "schema" for an absent or empty value or another format
// byte, "storage" for a body that is not its format or not JSON.
JsWert decode(const std::optional<std::string>& raw);
// ProfileError "schema" for the bare undefined marker and for a Latin-1
// value that would need a character above U+00FF.
std::string encode(const JsWert& wert, std::uint8_t prefix);
// The origin's metadata with its size counter moved by `delta`. ProfileError
// "schema" for any other layout or a negative size; FormatError "varint"
// for a cut-off or overlong varint.
std::string resize(const std::string& raw, std::int64_t delta);

}  // namespace quorvel::discord::leveldb
