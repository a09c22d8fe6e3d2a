#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The byte layout of one record of "audio.bin" and the rule by which a scan
// accepts records behind the last known one.
namespace quorvel::aufnahme_speicher::satz {

inline constexpr std::uint8_t MAGIC[4] = {'Q', 'R', 'A', '1'};
inline constexpr std::size_t HEADER = 24;
inline constexpr std::size_t MAX_SAMPLE_BYTES = 8'388'608;
inline constexpr std::uint64_t MAX_SEALED = 16'777'216;

// One index row: where a record's samples start and where its payload lies.
struct Zeile {
  std::int64_t start = 0;
  std::int64_t count = 0;
  std::int64_t offset = 0;  // of the payload, the record's own position + HEADER
  std::int64_t sealed_len = 0;
  std::int64_t ende() const { return offset + sealed_len; }
};
using Index = std::map<std::int64_t, Zeile>;

std::vector<std::uint8_t> kopf(std::int64_t start, std::int64_t count, std::size_t sealed_len);

// Whether a row can name a record of a file of `groesse` bytes: every number
// in its record's range, no sum beyond 64 bits, the payload inside the file.
bool moeglich(const Zeile& z, std::int64_t groesse);

// Whether the record header in front of a possible row's payload names the
// same record.
bool kopf_passt(int fd, const Zeile& z);

// Reads `n` bytes at `pos` of the file behind `fd`; fewer at its end.
std::vector<std::uint8_t> lesen(int fd, std::int64_t pos, std::size_t n);

// Accepts records from `pos` (running count `k`) of a file of `groesse`
// bytes into `index` until the first one that breaks the rule; returns the
// new running count. Never unseals a payload.
std::int64_t scannen(int fd, std::int64_t groesse, std::int64_t pos, std::int64_t k, Index& index);

// Samples as little-endian float32 bytes, and back (none for a wrong length).
std::vector<std::uint8_t> als_bytes(std::span<const float> samples);
std::optional<std::vector<float>> als_samples(std::span<const std::uint8_t> bytes, std::int64_t count);

}  // namespace quorvel::aufnahme_speicher::satz
