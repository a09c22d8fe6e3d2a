#include "sessions/sitzung/erkennung_mitlauf.h"

#include <gtest/gtest.h>

#include <cmath>

#include "data_folders.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "test_files.h"

namespace quorvel::sitzung {
namespace {
namespace fs = std::filesystem;

std::uint32_t le32(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
         (static_cast<unsigned char>(s[at + 2]) << 16) | (std::uint32_t{static_cast<unsigned char>(s[at + 3])} << 24);
}
std::int16_t probe(const std::string& d, std::size_t rahmen, std::size_t kanaele, std::size_t k) {
  const std::size_t at = 80 + (rahmen * kanaele + k) * 2;
  return static_cast<std::int16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
std::vector<float> ton(std::size_t n, float schritt, int kanaele = 1) {
  std::vector<float> x(n * static_cast<std::size_t>(kanaele));
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * std::sin(static_cast<float>(i / kanaele) * schritt);
  return x;
}

class Mitlauf : public ::testing::Test {
 protected:
  fs::path ordner = testing::fresh_directory("mitlauf");
  fs::path pfad = ordner / "spuren.wav";
  fs::path mitlauf = ordner / "spuren.wav.mitlauf";
};

TEST_F(Mitlauf, WritesOnlyWhatBothTracksReachedAndFinishesToTheRoundedLength) {
  ErkennungMitlauf e(pfad, {"mikro", "desktop"});
  EXPECT_EQ(testing::read_file(mitlauf), sitzung_ton::wav_kopf(2, 16000, 0, 16));
  e.nimm("mikro", ton(96000, 0.01f));
  EXPECT_EQ(e.rahmen(), 0);  // the microphone waits for the desktop
  e.nimm("desktop", ton(96000, 0.02f, 2), 2);
  EXPECT_GT(e.rahmen(), 31900);
  EXPECT_LE(e.rahmen(), 32000);
  e.nimm("mikro", ton(4001, 0.01f));
  e.nimm("desktop", ton(4001, 0.02f, 2), 2);
  EXPECT_EQ(e.fertig(), 33334);  // round(100001 / 3)
  EXPECT_FALSE(fs::exists(mitlauf));
  const std::string d = testing::read_file(pfad);
  ASSERT_EQ(d.size(), 80u + 33334 * 4);
  EXPECT_EQ(d.substr(0, 80), sitzung_ton::wav_kopf(2, 16000, 33334, 16));
  EXPECT_NE(probe(d, 33000, 2, 0), 0);
  EXPECT_NE(probe(d, 33000, 2, 1), 0);

  EXPECT_EQ(e.fertig(), 0);  // a second finish changes nothing
  e.verwirf();
  EXPECT_EQ(testing::read_file(pfad), d);
}

TEST_F(Mitlauf, UnequalTracksWriteTheLongerWithSilenceAfterTheShorter) {
  ErkennungMitlauf e(pfad, {"mikro", "desktop"});
  e.nimm("mikro", ton(96000, 0.01f));
  e.nimm("desktop", ton(48000, 0.02f, 2), 2);
  EXPECT_EQ(e.fertig(), 32000);
  const std::string d = testing::read_file(pfad);
  ASSERT_EQ(le32(d, 76), 32000u * 4);
  EXPECT_NE(probe(d, 31000, 2, 0), 0);
  EXPECT_EQ(probe(d, 17000, 2, 1), 0);
  EXPECT_EQ(probe(d, 31999, 2, 1), 0);
}

TEST_F(Mitlauf, OneTrackGivesOneChannelAndOppositeStereoFoldsToSilence) {
  ErkennungMitlauf e(pfad, {"desktop"});
  std::vector<float> x(2 * 48000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 2 == 0 ? 1.0f : -1.0f;
  e.nimm("desktop", x, 2);
  EXPECT_EQ(e.fertig(), 16000);
  const std::string d = testing::read_file(pfad);
  ASSERT_EQ(d.size(), 80u + 16000 * 2);
  EXPECT_EQ(le32(d, 56) >> 16, 1u);
  EXPECT_EQ(d.substr(80), std::string(32000, '\0'));
}

TEST_F(Mitlauf, LoudSamplesClipToFullScale) {
  ErkennungMitlauf e(pfad, {"mikro", "desktop"});
  e.nimm("mikro", std::vector<float>(48000, 1.5f));
  e.nimm("desktop", std::vector<float>(2 * 48000, -1.5f), 2);
  EXPECT_EQ(e.fertig(), 16000);
  const std::string d = testing::read_file(pfad);
  EXPECT_EQ(probe(d, 8000, 2, 0), 32767);
  EXPECT_EQ(probe(d, 8000, 2, 1), -32767);
}

TEST_F(Mitlauf, FailingPieceSwitchesOnlyTheWriterOff) {
  struct Fall {
    const char* spur;
    int kanaele;
    std::size_t werte;
  } faelle[] = {{"fremd", 1, 100}, {"mikro", 3, 300}, {"desktop", 2, 301}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.spur);
    ErkennungMitlauf e(pfad, {"mikro", "desktop"});
    e.nimm("mikro", ton(96000, 0.01f));
    EXPECT_NO_THROW(e.nimm(f.spur, std::vector<float>(f.werte, 0.1f), f.kanaele));
    EXPECT_TRUE(e.kaputt());
    EXPECT_FALSE(fs::exists(mitlauf));
    e.nimm("desktop", ton(96000, 0.02f, 2), 2);
    EXPECT_EQ(e.fertig(), 0);
    EXPECT_FALSE(fs::exists(pfad));
  }
}

TEST_F(Mitlauf, DiscardDeletesTheIntermediateFileAndConstructionErrorsReachTheCaller) {
  ErkennungMitlauf e(pfad, {"mikro"});
  e.nimm("mikro", ton(96000, 0.01f));
  e.verwirf();
  EXPECT_FALSE(fs::exists(mitlauf));
  EXPECT_EQ(e.fertig(), 0);
  EXPECT_FALSE(fs::exists(pfad));
  EXPECT_THROW(ErkennungMitlauf(ordner / "fehlt" / "spuren.wav", {"mikro"}), std::system_error);
}

}  // namespace
}  // namespace quorvel::sitzung
