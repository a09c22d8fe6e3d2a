#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "discord/leveldb/tabelle.h"

// The read-only view of one LevelDB folder: every live key's value, the
// newest log with its length, and the highest sequence number in use. It
// never writes and never takes LevelDB's lock.
namespace quorvel::discord::leveldb {

// The bytes of Discord's web origin in Local Storage's keys.
inline constexpr std::string_view ORIGIN = "https://discord.com";

// The key bindings, the notification settings and the origin's metadata:
// the three entries the profile write changes.
std::string KEY();
std::string SOUND_KEY();
std::string META();

// A table file as (name, size, modification time in ns): a changed file
// gets a new stamp, so a cached entry never goes stale.
using Stamp = std::tuple<std::string, std::uintmax_t, long long>;
using TableCache = std::map<Stamp, std::vector<Eintrag>>;

class Snapshot {
 public:
  // Raises std::system_error for a missing or unreadable file and
  // FormatError for damaged bytes; no snapshot exists after a failure.
  explicit Snapshot(const std::filesystem::path& folder, TableCache* cache = nullptr);

  std::optional<std::string> get(const std::string& key) const;
  // SHA-256 (64 lowercase hex) over every entry but KEY, META and SOUND_KEY.
  std::string digest() const;

  std::filesystem::path folder;
  std::optional<std::filesystem::path> log_path;
  std::uint64_t log_size = 0;
  bool log_clean = true;
  std::uint64_t last_sequence = 0;
  std::map<std::string, std::string> values;
};

}  // namespace quorvel::discord::leveldb
