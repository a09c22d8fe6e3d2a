#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discord/leveldb/fehler.h"

// LevelDB's log framing, its write batches, CRC-32C and varints: pure
// functions over byte strings (a std::string holds bytes here).
namespace quorvel::discord::leveldb {

inline constexpr std::size_t BLOCK = 32768;
inline constexpr std::size_t HEADER = 7;
inline constexpr std::uint8_t FULL = 1;
inline constexpr std::uint8_t FIRST = 2;
inline constexpr std::uint8_t MIDDLE = 3;
inline constexpr std::uint8_t LAST = 4;

std::uint32_t crc32c(std::string_view data, std::uint32_t crc = 0) noexcept;
std::uint32_t mask_crc(std::uint32_t crc) noexcept;
std::uint32_t unmask_crc(std::uint32_t masked) noexcept;

// Unsigned, so it has no negative input to refuse; callers that compute a
// signed value (the metadata's size) refuse a negative one themselves.
std::string put_varint(std::uint64_t n);
// (value, index after it). FormatError "varint" when the data ends first,
// `limit` bytes all carry 0x80, or the value does not fit in 64 bits.
std::pair<std::uint64_t, std::size_t> get_varint(std::string_view data, std::size_t pos, std::size_t limit = 10);
// A varint length and that many bytes; FormatError "slice" past the end.
std::pair<std::string, std::size_t> get_slice(std::string_view data, std::size_t pos);

struct LogInhalt {
  std::vector<std::string> records;
  // The data ends at a record boundary (or inside a zero trailer).
  bool clean = true;
};

// Every logical record of a log file. Without `strict` only a torn end is
// tolerated (clean false); every other irregularity raises FormatError.
LogInhalt read_log(std::string_view data, bool strict = true);
// The bytes that add one logical record to a log of `file_size` bytes, laid
// out as LevelDB's own writer lays them out.
std::string log_record(std::string_view payload, std::uint64_t file_size);

struct Operation {
  std::string key;
  std::optional<std::string> value;  // none: a deletion
  bool operator==(const Operation&) const = default;
};

struct Batch {
  std::uint64_t seq = 0;
  std::vector<Operation> operations;
};

Batch parse_batch(std::string_view rec);
std::string make_batch(std::uint64_t seq, const std::vector<std::pair<std::string, std::string>>& puts);

}  // namespace quorvel::discord::leveldb
