#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Little-endian fixed-width integers of the LevelDB formats. Readers expect
// the caller to have checked that the bytes are there.
namespace quorvel::discord::leveldb::bytes {

inline std::uint64_t le(std::string_view d, std::size_t pos, int breite) {
  std::uint64_t v = 0;
  for (int i = breite - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(d[pos + static_cast<std::size_t>(i)]);
  return v;
}
inline std::uint16_t le16(std::string_view d, std::size_t pos) { return static_cast<std::uint16_t>(le(d, pos, 2)); }
inline std::uint32_t le32(std::string_view d, std::size_t pos) { return static_cast<std::uint32_t>(le(d, pos, 4)); }
inline std::uint64_t le64(std::string_view d, std::size_t pos) { return le(d, pos, 8); }

inline void put_le(std::string& out, std::uint64_t v, int breite) {
  for (int i = 0; i < breite; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
inline void put_le16(std::string& out, std::uint16_t v) { put_le(out, v, 2); }
inline void put_le32(std::string& out, std::uint32_t v) { put_le(out, v, 4); }
inline void put_le64(std::string& out, std::uint64_t v) { put_le(out, v, 8); }

}  // namespace quorvel::discord::leveldb::bytes
