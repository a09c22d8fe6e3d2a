#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discord/leveldb/fehler.h"

// The read side of LevelDB besides the logs: the MANIFEST's current
// version, every entry of a table file, and raw Snappy blocks. Anything off
// the expected format raises FormatError, never a guess.
namespace quorvel::discord::leveldb {

struct ManifestState {
  std::uint64_t log = 0;
  std::uint64_t prev = 0;
  std::uint64_t last = 0;
  std::optional<std::string> comparator;
  // Live table numbers, ascending; one live at two levels is listed twice.
  std::vector<std::uint64_t> files;
};

ManifestState parse_manifest(std::string_view data);

struct Eintrag {
  std::string key;
  std::uint64_t seq = 0;
  std::optional<std::string> value;  // none: a deletion
  bool operator==(const Eintrag&) const = default;
};

// Every entry of every data block, in index order and stored order; nothing
// merged or filtered.
std::vector<Eintrag> table_entries(std::string_view data);

std::string snappy_decompress(std::string_view src);

}  // namespace quorvel::discord::leveldb
