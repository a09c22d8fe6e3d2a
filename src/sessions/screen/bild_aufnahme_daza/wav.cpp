#include "sessions/screen/bild_aufnahme_daza/wav.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace quorvel::bild_aufnahme_daza {

namespace {

std::uint32_t u32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | (std::uint64_t{u32(p + 4)} << 32); }

[[noreturn]] void lesefehler() { throw std::system_error(errno ? errno : EIO, std::generic_category(), "WAV lesen"); }

// Reads exactly `n` bytes; false at the end of the file.
bool lies(std::FILE* f, void* ziel, std::size_t n) {
  errno = 0;
  if (std::fread(ziel, 1, n, f) == n) return true;
  if (std::ferror(f)) lesefehler();
  return false;
}

// The first `n` bytes of a body of `laenge` bytes, the rest skipped with
// the pad byte; a body shorter than `n` fails.
void koerper(std::FILE* f, std::uint32_t laenge, std::uint8_t* ziel, std::size_t n) {
  if (laenge < n || !lies(f, ziel, n)) throw FormatFehler("WAV-Kopf zu kurz");
  const std::uint64_t weiter = std::uint64_t{laenge} - n + (laenge & 1u);
  if (weiter && fseeko(f, static_cast<off_t>(weiter), SEEK_CUR) != 0) lesefehler();
}

}  // namespace

_GrosseWav::_GrosseWav(const std::filesystem::path& pfad) {
  errno = 0;
  f_.reset(std::fopen(pfad.c_str(), "rb"));
  if (!f_) lesefehler();
  std::FILE* f = f_.get();
  std::array<std::uint8_t, 12> kopf{};
  if (!lies(f, kopf.data(), kopf.size()) || (std::memcmp(kopf.data(), "RIFF", 4) != 0 &&
                                             std::memcmp(kopf.data(), "RF64", 4) != 0) ||
      std::memcmp(kopf.data() + 8, "WAVE", 4) != 0) {
    throw FormatFehler("kein WAV");
  }
  std::optional<std::uint64_t> ds64;
  bool fmt = false;
  std::uint16_t bits = 0;
  for (;;) {
    std::array<std::uint8_t, 8> stueck{};
    if (!lies(f, stueck.data(), stueck.size())) throw FormatFehler("kein Ton gefunden");
    const std::uint32_t n = u32(stueck.data() + 4);
    if (std::memcmp(stueck.data(), "data", 4) == 0) {
      if (!fmt || bits != 16 || block_ != kanaele_ * 2 || kanaele_ == 0) throw FormatFehler("Ton muss 16 Bit sein");
      rest_ = n == 0xFFFFFFFFu && ds64 ? *ds64 : n;
      return;
    }
    if (std::memcmp(stueck.data(), "ds64", 4) == 0) {
      std::array<std::uint8_t, 16> k{};
      koerper(f, n, k.data(), k.size());
      ds64 = u64(k.data() + 8);
    } else if (std::memcmp(stueck.data(), "fmt ", 4) == 0) {
      std::array<std::uint8_t, 16> k{};
      koerper(f, n, k.data(), k.size());
      kanaele_ = u16(k.data() + 2);
      rate_ = u32(k.data() + 4);
      block_ = u16(k.data() + 12);
      bits = u16(k.data() + 14);
      fmt = true;
    } else {
      koerper(f, n, nullptr, 0);
    }
  }
}

std::vector<std::uint8_t> _GrosseWav::readframes(std::size_t n) {
  const std::uint64_t gewollt = std::min<std::uint64_t>(std::uint64_t{n} * block_, rest_ / block_ * block_);
  std::vector<std::uint8_t> aus(static_cast<std::size_t>(gewollt));
  errno = 0;
  const std::size_t gelesen = gewollt ? std::fread(aus.data(), 1, aus.size(), f_.get()) : 0;
  if (gelesen < aus.size() && std::ferror(f_.get())) lesefehler();
  aus.resize(gelesen / block_ * block_);
  // What the file lacked of its promised data never comes.
  rest_ = gelesen < gewollt ? 0 : rest_ - gelesen;
  return aus;
}

std::unique_ptr<_GrosseWav> _oeffne_wav(const std::filesystem::path& pfad) { return std::make_unique<_GrosseWav>(pfad); }

}  // namespace quorvel::bild_aufnahme_daza
