#pragma once

#include <filesystem>
#include <string>

#include "discord/leveldb/log.h"
#include "discord/leveldb/snapshot.h"
#include "orakel.h"

// A Local Storage database shaped as Discord leaves it, written by
// libleveldb: key bindings (Latin-1), notification settings (UTF-16),
// the origin's metadata and a few neighbours.
namespace quorvel::discord::leveldb::testing {

inline constexpr const char* BINDS =
    R"({"_version":5,"_state":{"3":{"id":"3","action":"PUSH_TO_TALK","enabled":true,"shortcut":[[0,162,1]],"managed":false,"params":{}}}})";
inline constexpr const char* SOUNDS = R"({"_version":1,"_state":{"disabledSounds":["message1"]}})";

inline std::string latin1(const std::string& text) { return std::string(1, '\x01') + text; }
inline std::string utf16(const std::string& ascii) {
  std::string out(1, '\0');
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}
inline std::string meta(std::uint64_t groesse) {
  return "\x08" + put_varint(13300000000000000ull) + "\x10" + put_varint(groesse);
}

inline void discord_profil(const std::filesystem::path& ordner, const std::string& binds = BINDS,
                           bool mit_meta = true) {
  OrakelDb db(ordner);
  db.put("_https://other.example\x00\x01x", "nachbar");
  db.put(KEY(), latin1(binds));
  db.put(SOUND_KEY(), utf16(SOUNDS));
  if (mit_meta) db.put(META(), meta(5000));
  db.neu_oeffnen();  // a table beside the log, as a running browser leaves it
  db.put("_https://discord.com\x00\x01" "token", "\x01geheim");
}

}  // namespace quorvel::discord::leveldb::testing
