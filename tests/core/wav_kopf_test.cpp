#include <gtest/gtest.h>

#include <vector>

#include "core/wav.h"

namespace quorvel::wav {
namespace {

// The plain header every writer of 16-bit mono shares, byte for byte, and
// the whole file built on it.
TEST(WavKopf, ThePlainHeaderOfSixteenBitMono) {
  const std::string leer = kopf16(0, 16000);
  const std::string erwartet("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44);
  EXPECT_EQ(leer, erwartet);
  const std::vector<float> ton{0.5f, -1.0f};
  const std::string datei = pcm16(ton, 48000);
  EXPECT_EQ(datei.substr(0, 44), kopf16(4, 48000));
  EXPECT_EQ(datei.size(), 48u);
  const Kopf k = kopf([&](std::uint64_t ab, std::size_t n) { return datei.substr(ab, n); });
  EXPECT_EQ(k.rate, 48000);
  EXPECT_EQ(k.frames, 2u);
}

}  // namespace
}  // namespace quorvel::wav
