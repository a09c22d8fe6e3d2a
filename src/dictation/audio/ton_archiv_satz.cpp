#include "dictation/audio/ton_archiv_satz.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel::aufnahme_speicher::satz {
namespace {

static_assert(std::endian::native == std::endian::little, "the archive stores little-endian floats");

void le(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::vector<std::uint8_t> kopf(std::int64_t start, std::int64_t count, std::size_t sealed_len) {
  std::vector<std::uint8_t> out(HEADER);
  std::memcpy(out.data(), MAGIC, 4);
  le(out.data() + 4, static_cast<std::uint64_t>(start), 8);
  le(out.data() + 12, static_cast<std::uint64_t>(count), 8);
  le(out.data() + 20, sealed_len, 4);
  return out;
}

std::vector<std::uint8_t> lesen(int fd, std::int64_t pos, std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(pos) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw std::system_error(errno, std::generic_category(), "audio.bin");
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return out;
}

bool moeglich(const Zeile& z, std::int64_t groesse) {
  return z.start >= 0 && z.count >= 1 && z.count <= INT64_MAX - z.start && z.sealed_len >= 1 &&
         z.sealed_len <= static_cast<std::int64_t>(MAX_SEALED) && z.offset >= static_cast<std::int64_t>(HEADER) &&
         z.offset <= groesse - z.sealed_len;
}

bool kopf_passt(int fd, const Zeile& z) {
  return lesen(fd, z.offset - static_cast<std::int64_t>(HEADER), HEADER) ==
         kopf(z.start, z.count, static_cast<std::size_t>(z.sealed_len));
}

std::int64_t scannen(int fd, std::int64_t groesse, std::int64_t pos, std::int64_t k, Index& index) {
  while (pos + static_cast<std::int64_t>(HEADER) <= groesse) {
    const auto h = lesen(fd, pos, HEADER);
    if (h.size() < HEADER || std::memcmp(h.data(), MAGIC, 4) != 0) break;
    const Zeile z{static_cast<std::int64_t>(le(h.data() + 4, 8)), static_cast<std::int64_t>(le(h.data() + 12, 8)),
                  pos + static_cast<std::int64_t>(HEADER), static_cast<std::int64_t>(le(h.data() + 20, 4))};
    if (z.start != k || !moeglich(z, groesse)) break;
    index[k] = z;
    k += z.count;
    pos = z.ende();
  }
  return k;
}

std::vector<std::uint8_t> als_bytes(std::span<const float> samples) {
  std::vector<std::uint8_t> out(samples.size_bytes());
  if (!out.empty()) std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

std::optional<std::vector<float>> als_samples(std::span<const std::uint8_t> bytes, std::int64_t count) {
  if (count < 0 || bytes.size() % 4 != 0 || bytes.size() / 4 != static_cast<std::size_t>(count)) return std::nullopt;
  std::vector<float> out(static_cast<std::size_t>(count));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

}  // namespace quorvel::aufnahme_speicher::satz
