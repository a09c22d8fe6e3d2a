#include "discord/leveldb/log.h"

#include <array>

#include "discord/leveldb/bytes.h"

namespace quorvel::discord::leveldb {
namespace {

constexpr std::uint32_t POLY = 0x82F63B78u;
constexpr std::uint32_t MASK_DELTA = 0xA282EAD8u;

constexpr std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ POLY : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = crc_table();

std::uint32_t record_crc(std::uint8_t type, std::string_view payload) {
  const char t = static_cast<char>(type);
  return crc32c(payload, crc32c(std::string_view(&t, 1)));
}

}  // namespace

std::uint32_t crc32c(std::string_view data, std::uint32_t crc) noexcept {
  std::uint32_t r = crc ^ 0xFFFFFFFFu;
  for (const char c : data) r = CRC_TABLE[(r ^ static_cast<std::uint8_t>(c)) & 0xFFu] ^ (r >> 8);
  return r ^ 0xFFFFFFFFu;
}

std::uint32_t mask_crc(std::uint32_t crc) noexcept { return ((crc >> 15) | (crc << 17)) + MASK_DELTA; }

std::uint32_t unmask_crc(std::uint32_t masked) noexcept {
  const std::uint32_t rot = masked - MASK_DELTA;
  return (rot >> 17) | (rot << 15);
}

std::string put_varint(std::uint64_t n) {
  std::string out;
  do {
    auto b = static_cast<std::uint8_t>(n & 0x7Fu);
    n >>= 7;
    if (n != 0) b |= 0x80u;
    out.push_back(static_cast<char>(b));
  } while (n != 0);
  return out;
}

std::pair<std::uint64_t, std::size_t> get_varint(std::string_view data, std::size_t pos, std::size_t limit) {
  std::uint64_t value = 0;
  unsigned shift = 0;
  for (std::size_t gelesen = 0; pos < data.size() && gelesen < limit; ++gelesen) {
    const auto b = static_cast<std::uint8_t>(data[pos++]);
    const std::uint64_t teil = b & 0x7Fu;
    // Ten bytes can carry 70 bits; what does not fit is damage, not a value.
    if (shift >= 64 || (shift > 57 && (teil >> (64 - shift)) != 0)) throw FormatError("varint");
    value |= teil << shift;
    if (b < 0x80u) return {value, pos};
    shift += 7;
  }
  throw FormatError("varint");
}

std::pair<std::string, std::size_t> get_slice(std::string_view data, std::size_t pos) {
  const auto [laenge, nach] = get_varint(data, pos);
  if (laenge > data.size() - nach) throw FormatError("slice");
  const auto n = static_cast<std::size_t>(laenge);
  return {std::string(data.substr(nach, n)), nach + n};
}

LogInhalt read_log(std::string_view data, bool strict) {
  LogInhalt inhalt;
  std::optional<std::string> offen;
  std::size_t pos = 0;
  const std::size_t n = data.size();
  while (pos < n) {
    const std::size_t left = BLOCK - pos % BLOCK;
    if (left < HEADER) {
      const std::size_t ende = std::min(n, pos + left);
      for (std::size_t i = pos; i < ende; ++i) {
        if (data[i] != '\0') throw FormatError("trailer");
      }
      pos += left;
      continue;
    }
    if (pos + HEADER > n) {
      if (strict) throw FormatError("torn");
      inhalt.clean = false;
      return inhalt;
    }
    const std::uint32_t checksum = bytes::le32(data, pos);
    const std::size_t laenge = bytes::le16(data, pos + 4);
    const auto type = static_cast<std::uint8_t>(data[pos + 6]);
    if (type == 0 && laenge == 0 && checksum == 0) throw FormatError("zero");
    if (HEADER + laenge > left || pos + HEADER + laenge > n) {
      if (strict || HEADER + laenge > left) throw FormatError("torn");
      inhalt.clean = false;
      return inhalt;
    }
    const std::string_view payload = data.substr(pos + HEADER, laenge);
    if (unmask_crc(checksum) != record_crc(type, payload)) throw FormatError("crc");
    pos += HEADER + laenge;
    switch (type) {
      case FULL:
        if (offen) throw FormatError("order");
        inhalt.records.emplace_back(payload);
        break;
      case FIRST:
        if (offen) throw FormatError("order");
        offen.emplace(payload);
        break;
      case MIDDLE:
        if (!offen) throw FormatError("order");
        offen->append(payload);
        break;
      case LAST:
        if (!offen) throw FormatError("order");
        offen->append(payload);
        inhalt.records.push_back(std::move(*offen));
        offen.reset();
        break;
      default:
        throw FormatError("type");
    }
  }
  if (offen) {
    if (strict) throw FormatError("torn");
    inhalt.clean = false;
  }
  return inhalt;
}

std::string log_record(std::string_view payload, std::uint64_t file_size) {
  std::string out;
  std::size_t offset = static_cast<std::size_t>(file_size % BLOCK);
  std::size_t pos = 0;
  bool begin = true;
  for (;;) {
    const std::size_t leftover = BLOCK - offset;
    if (leftover < HEADER) {
      out.append(leftover, '\0');
      offset = 0;
    }
    const std::size_t avail = BLOCK - offset - HEADER;
    const std::size_t laenge = std::min(payload.size() - pos, avail);
    const bool end = pos + laenge == payload.size();
    const std::uint8_t type = begin && end ? FULL : begin ? FIRST : end ? LAST : MIDDLE;
    const std::string_view fragment = payload.substr(pos, laenge);
    bytes::put_le32(out, mask_crc(record_crc(type, fragment)));
    bytes::put_le16(out, static_cast<std::uint16_t>(laenge));
    out.push_back(static_cast<char>(type));
    out.append(fragment);
    offset += HEADER + laenge;
    pos += laenge;
    begin = false;
    if (end) return out;
  }
}

Batch parse_batch(std::string_view rec) {
  if (rec.size() < 12) throw FormatError("batch");
  Batch batch;
  batch.seq = bytes::le64(rec, 0);
  const std::uint32_t count = bytes::le32(rec, 8);
  std::size_t pos = 12;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (pos >= rec.size()) throw FormatError("batch");
    const auto tag = static_cast<std::uint8_t>(rec[pos++]);
    if (tag != 0 && tag != 1) throw FormatError("batch");
    auto [key, nach] = get_slice(rec, pos);
    pos = nach;
    Operation op{std::move(key), std::nullopt};
    if (tag == 1) {
      auto [value, danach] = get_slice(rec, pos);
      op.value = std::move(value);
      pos = danach;
    }
    batch.operations.push_back(std::move(op));
  }
  if (pos != rec.size()) throw FormatError("batch");
  return batch;
}

std::string make_batch(std::uint64_t seq, const std::vector<std::pair<std::string, std::string>>& puts) {
  std::string out;
  bytes::put_le64(out, seq);
  bytes::put_le32(out, static_cast<std::uint32_t>(puts.size()));
  for (const auto& [key, value] : puts) {
    out.push_back('\x01');
    out += put_varint(key.size());
    out += key;
    out += put_varint(value.size());
    out += value;
  }
  return out;
}

}  // namespace quorvel::discord::leveldb
