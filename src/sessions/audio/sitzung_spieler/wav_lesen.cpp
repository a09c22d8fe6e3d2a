#include "sessions/audio/sitzung_spieler/wav_lesen.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace quorvel::sitzung_spieler {
namespace {

// What the reader looks at of each chunk; the rest is skipped unread.
constexpr std::size_t FMT_MAX = 40;
constexpr std::size_t DS64_MAX = 28;

std::uint32_t le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint64_t le64(const unsigned char* p) { return le32(p) | (std::uint64_t{le32(p + 4)} << 32); }

std::size_t lies(std::istream& f, unsigned char* ziel, std::size_t n) {
  f.read(reinterpret_cast<char*>(ziel), static_cast<std::streamsize>(n));
  const auto gelesen = static_cast<std::size_t>(f.gcount());
  if (gelesen < n) f.clear(f.rdstate() & ~std::ios::failbit);
  return gelesen;
}

// Reads the first min(size, grenze) bytes of a body and seeks past the rest.
std::vector<unsigned char> koerper(std::istream& f, std::uint32_t groesse, std::size_t grenze, std::size_t mindest,
                                   const char* name) {
  std::vector<unsigned char> b(std::min<std::size_t>(groesse, grenze));
  if (lies(f, b.data(), b.size()) < b.size() || b.size() < mindest) {
    throw KaputterKopf(std::string("Chunk zu kurz: ") + name);
  }
  if (groesse > b.size()) f.seekg(static_cast<std::streamoff>(groesse - b.size()), std::ios::cur);
  return b;
}

struct Format {
  std::uint16_t tag = 0, kanaele = 0, block = 0, bits = 0;
  std::uint32_t rate = 0;
};

std::optional<std::int64_t> dateilaenge(std::istream& f) {
  const auto hier = f.tellg();
  if (hier < 0) return std::nullopt;
  f.seekg(0, std::ios::end);
  const auto ende = f.tellg();
  f.clear();
  f.seekg(hier);
  if (ende < 0) return std::nullopt;
  return static_cast<std::int64_t>(ende);
}

}  // namespace

TonKopf lies_kopf(std::istream& f) {
  std::array<unsigned char, 12> riff{};
  if (lies(f, riff.data(), 12) < 12 ||
      (std::string_view(reinterpret_cast<char*>(riff.data()), 4) != "RIFF" &&
       std::string_view(reinterpret_cast<char*>(riff.data()), 4) != "RF64") ||
      std::string_view(reinterpret_cast<char*>(riff.data()) + 8, 4) != "WAVE") {
    throw KeineTondatei("kein WAV");
  }
  std::optional<std::uint64_t> groesse64;
  std::optional<Format> fmt;
  for (;;) {
    std::array<unsigned char, 8> kopf{};
    if (!f.good() || lies(f, kopf.data(), 8) < 8) throw KeineTondatei("kein Ton gefunden");
    const std::string_view id(reinterpret_cast<char*>(kopf.data()), 4);
    const std::uint32_t groesse = le32(kopf.data() + 4);
    if (id == "data") {
      if (!fmt) throw KeineTondatei("Format fehlt");
      if (fmt->tag != 1 || (fmt->bits != 16 && fmt->bits != 24) || fmt->kanaele < 1 ||
          fmt->block != fmt->kanaele * fmt->bits / 8) {
        throw KeineTondatei("nur 16 oder 24 Bit PCM");
      }
      // Nothing can play or summarise a file without a rate.
      if (fmt->rate == 0) throw KeineTondatei("nur 16 oder 24 Bit PCM");
      TonKopf k;
      k.rate = fmt->rate;
      k.kanaele = fmt->kanaele;
      k.block = fmt->block;
      k.bits = fmt->bits;
      k.anfang = static_cast<std::int64_t>(f.tellg());
      std::uint64_t daten = groesse;
      if (groesse == 0xFFFFFFFFu && groesse64) {
        daten = *groesse64;
        // A 64-bit size is no promise: cut it to the bytes that are there.
        if (const auto laenge = dateilaenge(f)) {
          daten = std::min<std::uint64_t>(daten, static_cast<std::uint64_t>(std::max<std::int64_t>(0, *laenge - k.anfang)));
        }
      }
      k.rahmen = static_cast<std::int64_t>(daten / static_cast<std::uint64_t>(k.block));
      return k;
    }
    if (id == "ds64") {
      const auto b = koerper(f, groesse, DS64_MAX, 16, "ds64");
      groesse64 = le64(b.data() + 8);
    } else if (id == "fmt ") {
      const auto b = koerper(f, groesse, FMT_MAX, 16, "fmt");
      Format neu;
      neu.tag = le16(b.data());
      neu.kanaele = le16(b.data() + 2);
      neu.rate = le32(b.data() + 4);
      neu.block = le16(b.data() + 12);
      neu.bits = le16(b.data() + 14);
      if (neu.tag == 0xFFFE && groesse >= 26) neu.tag = le16(b.data() + 24);
      fmt = neu;
    } else {
      f.seekg(static_cast<std::streamoff>(groesse), std::ios::cur);
    }
    if (groesse % 2 == 1) f.seekg(1, std::ios::cur);
  }
}

std::vector<float> als_zahlen(std::string_view roh, const TonKopf& kopf) noexcept {
  const std::size_t b = kopf.bits == 24 ? 3 : 2;
  const std::size_t k = static_cast<std::size_t>(std::max<std::int64_t>(1, kopf.kanaele));
  const std::size_t n = roh.size() / (b * k) * k;
  std::vector<float> raus(n);
  const auto* p = reinterpret_cast<const unsigned char*>(roh.data());
  for (std::size_t i = 0; i < n; ++i) {
    if (b == 3) {
      std::int32_t v = p[3 * i] | (p[3 * i + 1] << 8) | (p[3 * i + 2] << 16);
      if (v & 0x800000) v -= 0x1000000;
      raus[i] = static_cast<float>(v) / 8388608.0f;
    } else {
      raus[i] = static_cast<float>(static_cast<std::int16_t>(le16(p + 2 * i))) / 32768.0f;
    }
  }
  return raus;
}

}  // namespace quorvel::sitzung_spieler
