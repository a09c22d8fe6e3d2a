#include "sessions/audio/desktop_audio_daza/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel::desktop_audio_daza {
namespace {

std::vector<unsigned char> wfx(int tag, int kanaele, int rate, int block, int bits, int cb = 0) {
  std::vector<unsigned char> b;
  auto u16 = [&](unsigned v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(tag), u16(kanaele), u32(rate), u32(rate * block), u16(block), u16(bits), u16(cb);
  return b;
}

std::vector<unsigned char> wfext(int data1, std::uint32_t maske, int bits, int cb = 22) {
  auto b = wfx(0xFFFE, 2, 48000, 2 * bits / 8, bits, cb);
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); };
  b.push_back(24), b.push_back(0);
  u32(maske);
  u32(static_cast<std::uint32_t>(data1));
  b.insert(b.end(), 12, 0);
  return b;
}

TEST(LiesFormat, ReadsPlainAndExtensibleFormats) {
  EXPECT_EQ(lies_format(wfx(3, 2, 48000, 8, 32)), (QuellFormat{48000, 2, 32, true, 8, 0}));
  EXPECT_EQ(lies_format(wfext(3, 3, 32)), (QuellFormat{48000, 2, 32, true, 8, 3}));
  const auto pcm = lies_format(wfext(1, 3, 32));
  EXPECT_FALSE(pcm.gleitkomma);
  EXPECT_EQ(pcm.bits, 32);
}

TEST(LiesFormat, RefusesWhatIsNeitherPcmNorFloat) {
  struct Fall {
    std::vector<unsigned char> block;
    const char* text;
  };
  for (const Fall& f : {Fall{wfext(3, 3, 32, 21), "unbekanntes Tonformat 65534: 0x88890008"},
                        Fall{wfx(2, 2, 48000, 4, 16), "unbekanntes Tonformat 2: 0x88890008"},
                        Fall{wfx(1, 0, 48000, 0, 16), "Tonformat ohne Kanäle: 0x88890008"},
                        Fall{std::vector<unsigned char>(10, 0), "Tonformat unvollständig: 0x88890008"}}) {
    try {
      lies_format(f.block);
      ADD_FAILURE() << f.text;
    } catch (const MitschnittFehler& e) {
      EXPECT_STREQ(e.what(), f.text);
      EXPECT_FALSE(e.geraet_weg());
      EXPECT_EQ(e.kind(), "mitschnitt");
    }
  }
}

TEST(MitschnittFehler, TextAndGoneOutputFromTheLowThirtyTwoBits) {
  const MitschnittFehler weg("x", static_cast<std::int32_t>(0x88890004u));
  EXPECT_EQ(weg.hr(), 0x88890004u);
  EXPECT_TRUE(weg.geraet_weg());
  EXPECT_STREQ(weg.what(), "x: 0x88890004");
  const MitschnittFehler fuenf("x", 5);
  EXPECT_FALSE(fuenf.geraet_weg());
  EXPECT_STREQ(fuenf.what(), "x: 0x00000005");
  for (std::uint32_t hr : {0x88890010u, 0x88890026u, 0x80070490u}) EXPECT_TRUE(MitschnittFehler("y", hr).geraet_weg());
  EXPECT_EQ(MitschnittFehler("z", std::int64_t{0x1'88890004}).hr(), 0x88890004u);
  const std::system_error& als_os = weg;
  EXPECT_STREQ(als_os.what(), "x: 0x88890004");
}

TEST(Pruefe, PassesSuccessCodesAndRaisesForNegativeOnes) {
  for (std::int64_t hr : std::vector<std::int64_t>{0, 1, 0x08890001}) EXPECT_NO_THROW(_pruefe("a", hr));
  for (std::int64_t hr : std::vector<std::int64_t>{-1, 0x80004005, static_cast<std::int32_t>(0x88890004u)}) {
    EXPECT_THROW(_pruefe("a", hr), MitschnittFehler);
  }
}

TEST(In100ns, ExactForEveryCounterValue) {
  EXPECT_EQ(in_100ns(123456789, 10'000'000), 123456789);
  EXPECT_EQ(in_100ns(7, 3'000'000), 23);
  // past 25.6 hours the plain product overflows 64 bits
  const std::int64_t gross = 922'337'203'685'477'000;
  EXPECT_EQ(in_100ns(gross, 10'000'000), gross);
  EXPECT_EQ(in_100ns(gross, 1'000'000), gross / 1'000'000 * 10'000'000 + (gross % 1'000'000) * 10);
  EXPECT_EQ(in_100ns(5, 0), 5);  // a frequency of 0 counts as 10 MHz
}

}  // namespace
}  // namespace quorvel::desktop_audio_daza
