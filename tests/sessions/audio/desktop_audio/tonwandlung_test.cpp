#include "sessions/audio/desktop_audio/tonwandlung.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvel::desktop_audio {
namespace {

using desktop_audio_daza::QuellFormat;

QuellFormat pcm(int bits, int kanaele = 1, std::uint32_t maske = 0) {
  return {48000, kanaele, bits, false, kanaele * bits / 8, maske};
}
QuellFormat flt(int kanaele, std::uint32_t maske = 0, int bits = 32) {
  return {48000, kanaele, bits, true, kanaele * bits / 8, maske};
}
std::vector<unsigned char> floats(std::vector<float> v) {
  std::vector<unsigned char> b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

TEST(Zahlen, IntegerWidthsDecodeToTheirScale) {
  struct Fall {
    int bits;
    std::vector<unsigned char> roh;
    std::vector<float> soll;
  };
  for (const Fall& f : {Fall{16, {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 0.999969482421875f}},
                        Fall{24, {0, 0, 0x80, 0xFF, 0xFF, 0x7F, 1, 0, 0}, {-1.0f, 0.99999988079071044921875f, 1.0f / 8388608}},
                        Fall{32, {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80}, {1.0f, -1.0f}},
                        Fall{8, {0, 128, 255}, {-1.0f, 0.0f, 0.9921875f}}}) {
    EXPECT_EQ(_zahlen(f.roh, pcm(f.bits)), f.soll) << f.bits;
  }
  try {
    _zahlen(std::vector<unsigned char>(10, 0), pcm(40));
    FAIL();
  } catch (const TonformatFehler& e) {
    EXPECT_STREQ(e.what(), "Tonformat mit 40 Bit");
  }
}

TEST(Zahlen, FloatFormatsByWidth) {
  double d[2] = {0.25, -1.5};
  std::vector<unsigned char> b(16);
  std::memcpy(b.data(), d, 16);
  EXPECT_EQ(_zahlen(b, flt(1, 0, 64)), (std::vector<float>{0.25f, -1.5f}));
  EXPECT_EQ(_zahlen(floats({0.5f, 2.0f}), flt(1, 0, 24)), (std::vector<float>{0.5f, 2.0f}));
}

TEST(Falten, OneAndTwoChannels) {
  EXPECT_TRUE(als_mono({}, flt(2)).empty());
  EXPECT_TRUE(als_stereo({}, flt(2)).empty());
  EXPECT_EQ(als_mono(floats({1.5f}), flt(1)), std::vector<float>{1.5f});
  EXPECT_EQ(als_stereo(floats({1.5f}), flt(1)), (std::vector<float>{1.5f, 1.5f}));
  EXPECT_EQ(als_mono(floats({1.5f, 1.5f}), flt(2)), std::vector<float>{1.0f});
  EXPECT_EQ(als_stereo(floats({1.5f, 1.5f}), flt(2)), (std::vector<float>{1.5f, 1.5f}));
  EXPECT_FLOAT_EQ(als_mono(floats({0.2f, 0.6f}), flt(2, 0x3F)).at(0), 0.4f);  // a surround mask on two channels
  // seven 16-bit samples in two channels: three frames
  EXPECT_EQ(als_mono(std::vector<unsigned char>(14, 0), pcm(16, 2)).size(), 3u);
}

TEST(Falten, SurroundLayouts) {
  const auto sechs = floats(std::vector<float>(6, 0.5f));
  for (std::uint32_t maske : {0x3Fu, 0x60Fu}) {
    EXPECT_EQ(_gewichte(6, maske), (std::vector<float>{0.5f, 0.5f, 0.7071f, 0.0f, 0.3536f, 0.3536f}));
    EXPECT_EQ(als_mono(sechs, flt(6, maske)), std::vector<float>{1.0f});
    const auto st = als_stereo(sechs, flt(6, maske));
    EXPECT_NEAR(st[0], 0.5 + 0.5 * 0.7071 * 2, 1e-5);
    EXPECT_NEAR(st[1], 0.5 + 0.5 * 0.7071 * 2, 1e-5);
  }
  // 7.1: left = FL + 0.7071 (C + BL + SL), the low-frequency channel dropped
  std::vector<float> acht = {0.1f, 0.2f, 0.3f, 0.9f, 0.4f, 0.5f, 0.6f, 0.7f};
  const auto st = als_stereo(floats(acht), flt(8, 0x63F));
  EXPECT_NEAR(st[0], 0.1 + 0.7071 * (0.3 + 0.4 + 0.6), 1e-5);
  EXPECT_NEAR(st[1], 0.2 + 0.7071 * (0.3 + 0.5 + 0.7), 1e-5);
  // a mask that does not describe the channels: the first two only
  for (std::uint32_t maske : {0x0u, 0x7u, 0xFFu}) {
    EXPECT_FLOAT_EQ(als_mono(floats({0.2f, 0.4f, 1, 1, 1, 1}), flt(6, maske)).at(0), 0.3f);
    EXPECT_EQ(als_stereo(floats({0.2f, 0.4f, 1, 1, 1, 1}), flt(6, maske)), (std::vector<float>{0.2f, 0.4f}));
  }
  // a top position counts in mono but on neither side
  EXPECT_EQ(_gewichte(3, 0x3 | 2048), (std::vector<float>{0.5f, 0.5f, 0.3536f}));
  EXPECT_EQ(_stereo_gewichte(3, 0x3 | 2048), (std::vector<float>{1, 0, 0, 1, 0, 0}));
}

TEST(Falten, ZeroChannelsGiveNothing) {
  QuellFormat null = flt(0);
  EXPECT_TRUE(als_mono(floats({0.5f}), null).empty());
  EXPECT_TRUE(als_stereo(floats({0.5f}), null).empty());
}

}  // namespace
}  // namespace quorvel::desktop_audio
