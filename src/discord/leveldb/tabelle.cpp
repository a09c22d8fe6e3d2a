#include "discord/leveldb/tabelle.h"

#include <algorithm>
#include <set>
#include <utility>

#include "discord/leveldb/bytes.h"
#include "discord/leveldb/log.h"

namespace quorvel::discord::leveldb {
namespace {

constexpr std::uint64_t TABLE_MAGIC = 0xdb4775248b80fb57ull;
constexpr std::size_t FOOTER = 48;
constexpr std::string_view BYTEWISE = "leveldb.BytewiseComparator";

// Block handles come from the file: every sum is checked against the
// file's length before it is formed, so no huge handle can wrap around.
std::string block(std::string_view data, std::uint64_t offset, std::uint64_t size) {
  if (offset > data.size() || size > data.size() - offset || data.size() - offset - size < 5) {
    throw FormatError("block");
  }
  const auto o = static_cast<std::size_t>(offset);
  const auto s = static_cast<std::size_t>(size);
  const std::string_view contents = data.substr(o, s);
  const auto type = static_cast<std::uint8_t>(data[o + s]);
  const std::uint32_t stored = bytes::le32(data, o + s + 1);
  if (unmask_crc(stored) != crc32c(data.substr(o, s + 1))) throw FormatError("crc");
  if (type == 0) return std::string(contents);
  if (type == 1) return snappy_decompress(contents);
  throw FormatError("compression");
}

std::vector<std::pair<std::string, std::string>> block_entries(std::string_view blk) {
  if (blk.size() < 4) throw FormatError("block");
  const std::uint64_t restarts = bytes::le32(blk, blk.size() - 4);
  if (4 * restarts > blk.size() - 4) throw FormatError("block");
  const std::size_t limit = blk.size() - 4 - static_cast<std::size_t>(4 * restarts);
  std::vector<std::pair<std::string, std::string>> out;
  std::string key;
  std::size_t pos = 0;
  while (pos < limit) {
    const auto [shared, p1] = get_varint(blk, pos, 5);
    const auto [unshared, p2] = get_varint(blk, p1, 5);
    const auto [wert_laenge, p3] = get_varint(blk, p2, 5);
    pos = p3;
    if (shared > key.size() || pos > limit || unshared > limit - pos || wert_laenge > limit - pos - unshared) {
      throw FormatError("entry");
    }
    key.resize(static_cast<std::size_t>(shared));
    key.append(blk.substr(pos, static_cast<std::size_t>(unshared)));
    pos += static_cast<std::size_t>(unshared);
    out.emplace_back(key, std::string(blk.substr(pos, static_cast<std::size_t>(wert_laenge))));
    pos += static_cast<std::size_t>(wert_laenge);
  }
  return out;
}

}  // namespace

ManifestState parse_manifest(std::string_view data) {
  const LogInhalt log = read_log(data, false);
  if (log.records.empty()) throw FormatError("manifest");
  ManifestState state;
  std::set<std::pair<std::uint64_t, std::uint64_t>> live;
  for (const std::string& rec : log.records) {
    std::size_t pos = 0;
    const auto varint = [&] {
      const auto [v, nach] = get_varint(rec, pos);
      pos = nach;
      return v;
    };
    const auto slice = [&] {
      auto [s, nach] = get_slice(rec, pos);
      pos = nach;
      return s;
    };
    while (pos < rec.size()) {
      switch (varint()) {
        case 1: state.comparator = slice(); break;
        case 2: state.log = varint(); break;
        case 3: varint(); break;
        case 4: state.last = varint(); break;
        case 5: varint(); slice(); break;
        case 6: {
          const std::uint64_t level = varint();
          const std::uint64_t nummer = varint();
          live.erase({level, nummer});
          break;
        }
        case 7: {
          const std::uint64_t level = varint();
          const std::uint64_t nummer = varint();
          varint();
          slice();
          slice();
          live.insert({level, nummer});
          break;
        }
        case 9: state.prev = varint(); break;
        default: throw FormatError("manifest");
      }
    }
  }
  if (state.comparator && *state.comparator != BYTEWISE) throw FormatError("comparator");
  for (const auto& paar : live) state.files.push_back(paar.second);
  std::sort(state.files.begin(), state.files.end());
  return state;
}

std::vector<Eintrag> table_entries(std::string_view data) {
  if (data.size() < FOOTER || bytes::le64(data, data.size() - 8) != TABLE_MAGIC) throw FormatError("table");
  const std::string_view footer = data.substr(data.size() - FOOTER);
  std::size_t pos = 0;
  for (int i = 0; i < 2; ++i) pos = get_varint(footer, pos).second;
  const auto [index_offset, p1] = get_varint(footer, pos);
  const auto [index_size, p2] = get_varint(footer, p1);
  (void)p2;
  std::vector<Eintrag> out;
  for (const auto& [trenner, handle] : block_entries(block(data, index_offset, index_size))) {
    const auto [offset, h1] = get_varint(handle, 0);
    const auto [size, h2] = get_varint(handle, h1);
    (void)h2;
    for (auto& [ikey, value] : block_entries(block(data, offset, size))) {
      if (ikey.size() < 8) throw FormatError("ikey");
      const std::uint64_t tag = bytes::le64(ikey, ikey.size() - 8);
      const std::uint64_t kind = tag & 0xFFu;
      if (kind > 1) throw FormatError("ikey");
      ikey.resize(ikey.size() - 8);
      out.push_back({std::move(ikey), tag >> 8, kind == 1 ? std::optional<std::string>(std::move(value)) : std::nullopt});
    }
  }
  return out;
}

std::string snappy_decompress(std::string_view src) {
  const auto [angekuendigt, start] = get_varint(src, 0, 5);
  std::string out;
  std::size_t pos = start;
  while (pos < src.size()) {
    const auto tag = static_cast<std::uint8_t>(src[pos++]);
    const unsigned kind = tag & 3u;
    if (kind == 0) {
      std::uint64_t laenge = tag >> 2;
      if (laenge >= 60) {
        const std::size_t breite = static_cast<std::size_t>(laenge - 59);
        if (breite > src.size() - pos) throw FormatError("snappy");
        laenge = bytes::le(src, pos, static_cast<int>(breite));
        pos += breite;
      }
      laenge += 1;
      if (laenge > src.size() - pos) throw FormatError("snappy");
      out.append(src.substr(pos, static_cast<std::size_t>(laenge)));
      pos += static_cast<std::size_t>(laenge);
      continue;
    }
    std::size_t laenge = 0;
    std::size_t offset = 0;
    const std::size_t breite = kind == 1 ? 1 : kind == 2 ? 2 : 4;
    if (breite > src.size() - pos) throw FormatError("snappy");
    if (kind == 1) {
      laenge = ((tag >> 2) & 7u) + 4u;
      offset = (static_cast<std::size_t>(tag >> 5) << 8) | static_cast<std::uint8_t>(src[pos]);
    } else {
      laenge = (tag >> 2) + 1u;
      offset = static_cast<std::size_t>(bytes::le(src, pos, static_cast<int>(breite)));
    }
    pos += breite;
    if (offset == 0 || offset > out.size()) throw FormatError("snappy");
    const std::size_t von = out.size() - offset;
    if (offset >= laenge) {
      out.reserve(out.size() + laenge);  // so the source stays put while it is appended
      out.append(out.data() + von, laenge);
    } else {
      for (std::size_t i = 0; i < laenge; ++i) out.push_back(out[von + i]);
    }
  }
  if (out.size() != angekuendigt) throw FormatError("snappy");
  return out;
}

}  // namespace quorvel::discord::leveldb
