#include "sessions/audio/sitzung_ton/wav_schreiber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::sitzung_ton {
namespace {

std::uint32_t le32(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
         (static_cast<unsigned char>(s[at + 2]) << 16) | (std::uint32_t{static_cast<unsigned char>(s[at + 3])} << 24);
}
std::uint64_t le64(const std::string& s, std::size_t at) { return le32(s, at) | (std::uint64_t{le32(s, at + 4)} << 32); }

TEST(WavKopf, GoldenSixteenBitHeader) {
  const std::string k = wav_kopf(2, 16000, 16000, 16);
  const std::string soll = std::string("RIFF") + std::string("\x48\xFA\x00\x00", 4) + "WAVEJUNK" +
                           std::string("\x1C\x00\x00\x00", 4) + std::string(28, '\0') + "fmt " +
                           std::string("\x10\x00\x00\x00\x01\x00\x02\x00\x80\x3E\x00\x00\x00\xFA\x00\x00\x04\x00\x10\x00", 20) +
                           "data" + std::string("\x00\xFA\x00\x00", 4);
  EXPECT_EQ(k, soll);
  EXPECT_EQ(le32(k, 4), 64072u);
}

TEST(WavKopf, GoldenTwentyFourBitExtensibleHeader) {
  const std::string k = wav_kopf(2, 48000, 48000, 24);
  ASSERT_EQ(k.size(), 104u);
  EXPECT_EQ(le32(k, 4), 288096u);
  EXPECT_EQ(k.substr(48, 4), "fmt ");
  EXPECT_EQ(le32(k, 52), 40u);
  EXPECT_EQ(le32(k, 56), 0x0002FFFEu);  // tag, channels
  EXPECT_EQ(le32(k, 64), 288000u);
  EXPECT_EQ(le32(k, 68), 0x00180006u);  // block align 6, 24 bits
  EXPECT_EQ(le32(k, 72), 0x00180016u);  // extension 22, valid bits 24
  EXPECT_EQ(le32(k, 76), 3u);
  EXPECT_EQ(k.substr(80, 16), std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16));
  EXPECT_EQ(k.substr(96, 4), "data");
  EXPECT_EQ(le32(k, 100), 288000u);
  EXPECT_EQ(le32(wav_kopf(1, 48000, 0, 24), 76), 4u);
  EXPECT_EQ(le32(wav_kopf(6, 48000, 0, 24), 76), 0u);
  EXPECT_EQ(le32(wav_kopf(2, 48000, 0, 24), 4), 96u);
  EXPECT_EQ(le32(wav_kopf(2, 48000, 0, 16), 4), 72u);
}

TEST(WavKopf, SwitchesToRf64WhenTheRiffSizeReachesTheThreshold) {
  const std::uint64_t ab = 96 + 6 * 1000;  // 24-bit stereo: RIFF size = 6·frames + 96
  const std::string riff = wav_kopf(2, 48000, 999, 24, ab);
  EXPECT_EQ(riff.substr(0, 4), "RIFF");
  EXPECT_EQ(riff.substr(12, 4), "JUNK");
  const std::string rf = wav_kopf(2, 48000, 1000, 24, ab);
  ASSERT_EQ(rf.size(), 104u);
  EXPECT_EQ(rf.substr(0, 4), "RF64");
  EXPECT_EQ(le32(rf, 4), 0xFFFFFFFFu);
  EXPECT_EQ(rf.substr(12, 4), "ds64");
  EXPECT_EQ(le64(rf, 20), ab);
  EXPECT_EQ(le64(rf, 28), ab - 96);
  EXPECT_EQ(le64(rf, 36), 1000u);
  EXPECT_EQ(le32(rf, 44), 0u);
  EXPECT_EQ(le32(rf, 100), 0xFFFFFFFFu);
}

TEST(PcmWandlung, SixteenAndTwentyFourBitValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Fall {
    float x;
    int pcm16, pcm24;
  };
  for (const Fall& f : {Fall{1.5f, 32767, 8388607}, Fall{-1.0f, -32767, -8388607}, Fall{0.5f, 16383, 4194304},
                        Fall{-0.5f, -16383, -4194304}, Fall{2.0f, 32767, 8388607}, Fall{nan, 0, 0},
                        Fall{inf, 32767, 8388607}, Fall{-inf, -32767, -8388607}}) {
    const std::string a = als_pcm16(std::span(&f.x, 1));
    const std::string b = als_pcm24(std::span(&f.x, 1));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(static_cast<std::int16_t>(static_cast<unsigned char>(a[0]) | (static_cast<unsigned char>(a[1]) << 8)), f.pcm16) << f.x;
    std::int32_t v = static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8) |
                     (static_cast<unsigned char>(b[2]) << 16);
    if (v & 0x800000) v -= 0x1000000;
    EXPECT_EQ(v, f.pcm24) << f.x;
  }
}

class WavSchreiberTest : public quorvel::testing::DataFolderTest {};

TEST_F(WavSchreiberTest, FinishRewritesTheHeaderInPlaceAndRenames) {
  std::filesystem::create_directories(work());
  const auto pfad = work() / "a.wav";
  quorvel::testing::write_file(pfad, "alt");
  WavSchreiber w(pfad, 2, 48000, 0, {24, 96 + 6 * 3, ".teil"});
  EXPECT_TRUE(std::filesystem::exists(w.teil()));
  const std::vector<float> x = {0.5f, -0.5f, 0.25f, 0.0f, 1.0f, -1.0f};
  w.schreibe(x);
  w.schreibe_roh(w.wandle(std::vector<float>{0.1f, 0.2f}));
  EXPECT_EQ(quorvel::testing::read_file(pfad), "alt");
  w.fertig(4);
  EXPECT_FALSE(std::filesystem::exists(w.teil()));
  const std::string datei = quorvel::testing::read_file(pfad);
  ASSERT_EQ(datei.size(), 104u + 24);
  EXPECT_EQ(datei.substr(0, 104), wav_kopf(2, 48000, 4, 24, 96 + 6 * 3));
  EXPECT_EQ(datei.substr(0, 4), "RF64");  // 4 frames pass the small threshold
  EXPECT_EQ(datei.substr(104, 18), als_pcm24(x));
  w.verwirf();  // after a finished file: nothing happens
  EXPECT_TRUE(std::filesystem::exists(pfad));
}

TEST_F(WavSchreiberTest, DiscardLeavesTheFinalPathAlone) {
  std::filesystem::create_directories(work());
  const auto pfad = work() / "b.wav";
  quorvel::testing::write_file(pfad, "alt");
  WavSchreiber w(pfad, 1, 16000, 0, {16, RF64_AB, ".mitlauf"});
  EXPECT_EQ(w.teil().filename(), "b.wav.mitlauf");
  w.schreibe(std::vector<float>{0.1f});
  w.verwirf();
  EXPECT_FALSE(std::filesystem::exists(w.teil()));
  EXPECT_EQ(quorvel::testing::read_file(pfad), "alt");
}

TEST_F(WavSchreiberTest, AFolderThatCannotBeCreatedRaisesAnIoError) {
  EXPECT_THROW(WavSchreiber(work() / "fehlt" / "c.wav", 2, 48000, 0), std::system_error);
}

}  // namespace
}  // namespace quorvel::sitzung_ton

namespace quorvel::sitzung_ton {
namespace {

// A switch point above 4 GiB must not let a RIFF size wrap in its 32-bit field.
TEST(WavKopf, RiffSizeBeyondItsFieldRaisesInsteadOfWrapping) {
  const std::uint64_t ab = std::uint64_t{1} << 34;
  const std::uint64_t rahmen = ((std::uint64_t{1} << 32) - 72) / 2;  // mono 16 bit: RIFF size exactly 2^32
  EXPECT_EQ(le32(wav_kopf(1, 16000, rahmen - 1, 16, ab), 4), 0xFFFFFFFEu);
  EXPECT_THROW(wav_kopf(1, 16000, rahmen, 16, ab), std::overflow_error);
  EXPECT_EQ(wav_kopf(1, 16000, rahmen, 16).substr(0, 4), "RF64");
  EXPECT_THROW(wav_kopf(2, 0, 10, 16), std::invalid_argument);
  EXPECT_THROW(wav_kopf(65535, 65536, 10, 24), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel::sitzung_ton
