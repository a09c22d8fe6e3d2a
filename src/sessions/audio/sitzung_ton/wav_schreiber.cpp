#include "sessions/audio/sitzung_ton/wav_schreiber.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "core/schreibsperre.h"

namespace quorvel::sitzung_ton {
namespace {

// The PCM sub-format GUID, 0100000000001000800000aa00389b71.
constexpr std::array<unsigned char, 16> PCM_KENNUNG = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void u16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void u32(std::string& s, std::uint32_t v) {
  u16(s, v & 0xFFFF);
  u16(s, v >> 16);
}
void u64(std::string& s, std::uint64_t v) {
  u32(s, static_cast<std::uint32_t>(v));
  u32(s, static_cast<std::uint32_t>(v >> 32));
}

float begrenzt(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

[[noreturn]] void os_fehler(const char* wo) { throw std::system_error(errno, std::generic_category(), wo); }

}  // namespace

std::string wav_kopf(int kanaele, int rate, std::uint64_t rahmen, int bits, std::uint64_t rf64_ab) {
  if (bits != 16 && bits != 24) throw std::invalid_argument("nur 16 oder 24 Bit");
  if (kanaele <= 0 || kanaele > 0xFFFF) throw std::invalid_argument("ungültige Kanalzahl");
  if (rate <= 0 || static_cast<std::uint64_t>(rate) * static_cast<std::uint64_t>(kanaele) * (bits / 8) > 0xFFFFFFFFull)
    throw std::invalid_argument("ungültige Abtastrate");
  const auto block = static_cast<std::uint32_t>(kanaele * bits / 8);
  const std::uint64_t daten = rahmen * block;
  std::string fmt = "fmt ";
  if (bits == 16) {
    u32(fmt, 16);
    u16(fmt, 1);
  } else {
    u32(fmt, 40);
    u16(fmt, 0xFFFE);
  }
  u16(fmt, static_cast<std::uint32_t>(kanaele));
  u32(fmt, static_cast<std::uint32_t>(rate));
  u32(fmt, static_cast<std::uint32_t>(rate) * block);
  u16(fmt, block);
  u16(fmt, static_cast<std::uint32_t>(bits));
  if (bits == 24) {
    u16(fmt, 22);
    u16(fmt, 24);
    u32(fmt, kanaele == 1 ? 4u : kanaele == 2 ? 3u : 0u);
    fmt.append(reinterpret_cast<const char*>(PCM_KENNUNG.data()), PCM_KENNUNG.size());
  }
  const std::uint64_t kopf = fmt.size() + 56;
  const std::uint64_t riff = daten + kopf - 8;
  // With a switch point above 4 GiB a RIFF size can outgrow its field; a
  // wrapped size would describe another, shorter file.
  if (riff < rf64_ab && riff > 0xFFFFFFFFull) throw std::overflow_error("WAV zu groß für die RIFF-Form");
  std::string s;
  s.reserve(kopf);
  if (riff < rf64_ab) {
    s += "RIFF";
    u32(s, static_cast<std::uint32_t>(riff));
    s += "WAVEJUNK";
    u32(s, 28);
    s.append(28, '\0');
    s += fmt;
    s += "data";
    u32(s, static_cast<std::uint32_t>(daten));
  } else {
    s += "RF64";
    u32(s, 0xFFFFFFFF);
    s += "WAVEds64";
    u32(s, 28);
    u64(s, riff);
    u64(s, daten);
    u64(s, rahmen);
    u32(s, 0);
    s += fmt;
    s += "data";
    u32(s, 0xFFFFFFFF);
  }
  return s;
}

std::string als_pcm16(std::span<const float> x) {
  std::string s(x.size() * 2, '\0');
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto v = static_cast<std::int16_t>(begrenzt(x[i]) * 32767.0f);
    const auto u = static_cast<std::uint16_t>(v);
    s[2 * i] = static_cast<char>(u & 0xFF);
    s[2 * i + 1] = static_cast<char>(u >> 8);
  }
  return s;
}

std::string als_pcm24(std::span<const float> x) {
  std::string s(x.size() * 3, '\0');
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double d = static_cast<double>(begrenzt(x[i])) * 8388607.0;
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::nearbyint(d)));
    s[3 * i] = static_cast<char>(u & 0xFF);
    s[3 * i + 1] = static_cast<char>((u >> 8) & 0xFF);
    s[3 * i + 2] = static_cast<char>((u >> 16) & 0xFF);
  }
  return s;
}

WavSchreiber::WavSchreiber(std::filesystem::path pfad, int kanaele, int rate, std::uint64_t rahmen,
                           const WavOptionen& optionen)
    : pfad_(std::move(pfad)), kanaele_(kanaele), rate_(rate), bits_(optionen.bits), rf64_ab_(optionen.rf64_ab) {
  teil_ = pfad_;
  teil_ += optionen.zwischen;
  const std::string kopf = wav_kopf(kanaele_, rate_, rahmen, bits_, rf64_ab_);
  schreibsperre::pruefen(teil_, "WAV");
  fd_ = ::open(teil_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) os_fehler("WAV anlegen");
  try {
    schreibe_roh(kopf);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

WavSchreiber::~WavSchreiber() {
  if (fd_ >= 0) ::close(fd_);
}

std::string WavSchreiber::wandle(std::span<const float> x) const {
  return bits_ == 24 ? als_pcm24(x) : als_pcm16(x);
}

void WavSchreiber::schreibe_roh(std::string_view roh) {
  if (fd_ < 0) throw std::system_error(EBADF, std::generic_category(), "WAV schreiben");
  while (!roh.empty()) {
    const ssize_t n = ::write(fd_, roh.data(), roh.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      os_fehler("WAV schreiben");
    }
    roh.remove_prefix(static_cast<std::size_t>(n));
  }
}

void WavSchreiber::fertig(std::optional<std::uint64_t> rahmen) {
  if (fd_ < 0) throw std::system_error(EBADF, std::generic_category(), "WAV abschliessen");
  if (rahmen) {
    const std::string kopf = wav_kopf(kanaele_, rate_, *rahmen, bits_, rf64_ab_);
    std::size_t fertig = 0;
    while (fertig < kopf.size()) {
      const ssize_t n = ::pwrite(fd_, kopf.data() + fertig, kopf.size() - fertig, static_cast<off_t>(fertig));
      if (n < 0) {
        if (errno == EINTR) continue;
        os_fehler("WAV-Kopf schreiben");
      }
      fertig += static_cast<std::size_t>(n);
    }
  }
  if (::fsync(fd_) != 0) os_fehler("WAV sichern");
  schliessen();
  schreibsperre::pruefen(pfad_, "WAV");
  std::error_code ec;
  std::filesystem::rename(teil_, pfad_, ec);
  if (ec) throw std::system_error(ec, "WAV umbenennen");
}

void WavSchreiber::schliessen() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) os_fehler("WAV schliessen");
}

void WavSchreiber::verwirf() {
  try {
    schliessen();
  } catch (const std::system_error&) {
    // an input/output error of the abandoned file changes nothing
  }
  schreibsperre::pruefen(teil_, "WAV");
  std::error_code ec;
  std::filesystem::remove(teil_, ec);
}

}  // namespace quorvel::sitzung_ton
