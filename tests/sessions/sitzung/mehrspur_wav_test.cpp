#include "sessions/sitzung/mehrspur_wav.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data_folders.h"
#include "sessions/audio/sitzung_ton/pegel.h"
#include "test_files.h"
#include "../audio/sitzung_ton/speicher_leser.h"

namespace quorvel::sitzung {
namespace {

using sitzung_ton::TonLager;
using sitzung_ton::testing::SpeicherLager;

std::uint32_t le32(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
         (static_cast<unsigned char>(s[at + 2]) << 16) | (std::uint32_t{static_cast<unsigned char>(s[at + 3])} << 24);
}
std::int16_t wert(const std::string& datei, std::size_t rahmen, int kanaele, int k) {
  const std::size_t at = 80 + (rahmen * static_cast<std::size_t>(kanaele) + static_cast<std::size_t>(k)) * 2;
  return static_cast<std::int16_t>(static_cast<unsigned char>(datei[at]) | (static_cast<unsigned char>(datei[at + 1]) << 8));
}

// Fails reading from frame `ab` on, or answers short when `kurz`.
class KaputtesLager : public TonLager {
 public:
  KaputtesLager(std::int64_t laenge, std::int64_t ab, bool kurz) : laenge_(laenge), ab_(ab), kurz_(kurz) {}
  std::int64_t len() const override { return laenge_; }
  std::vector<float> read(std::int64_t start, std::int64_t end) override {
    if (end > ab_) {
      if (kurz_) return std::vector<float>(static_cast<std::size_t>(end - start - 1), 0.25f);
      throw std::runtime_error("Lesefehler");
    }
    return std::vector<float>(static_cast<std::size_t>(end - start), 0.25f);
  }

 private:
  std::int64_t laenge_, ab_;
  bool kurz_;
};

class MehrspurWav : public ::testing::Test {
 protected:
  std::filesystem::path ordner = testing::fresh_directory("mehrspur");
  std::filesystem::path ziel = ordner / "spuren.wav";
  std::filesystem::path teil = ordner / "spuren.wav.teil";
};

TEST_F(MehrspurWav, NoTracksGiveAnEmptyOneChannelFileWithoutProgress) {
  int aufrufe = 0;
  MehrspurOptionen o;
  o.fortschritt = [&](double) { ++aufrufe; };
  EXPECT_EQ(schreibe_wav(ziel, {}, 16000, o), 0);
  const std::string d = testing::read_file(ziel);
  ASSERT_EQ(d.size(), 80u);
  EXPECT_EQ(d, sitzung_ton::wav_kopf(1, 16000, 0, 16));
  EXPECT_EQ(aufrufe, 0);
  EXPECT_FALSE(std::filesystem::exists(teil));
}

TEST_F(MehrspurWav, EmptyTracksKeepTheirChannels) {
  SpeicherLager a({}), b({}), c({});
  EXPECT_EQ(schreibe_wav(ziel, {&a, &b, &c}), 0);
  const std::string d = testing::read_file(ziel);
  ASSERT_EQ(d.size(), 80u);
  EXPECT_EQ(le32(d, 56) >> 16, 3u);
  EXPECT_EQ(le32(d, 76), 0u);
}

TEST_F(MehrspurWav, ShorterTrackEndsInSilenceAndSamplesClipAndTruncate) {
  SpeicherLager a({1.5f, -1.0f, 0.99999f, -1.5f, 0.5f, -0.5f, 0.0f, 1.0f, 0.1f, -0.99999f});
  SpeicherLager b({0.25f, 0.25f, 0.25f, 0.25f});
  EXPECT_EQ(schreibe_wav(ziel, {&a, &b}, 48000), 10);
  const std::string d = testing::read_file(ziel);
  ASSERT_EQ(d.size(), 80u + 10 * 2 * 2);
  EXPECT_EQ(d.substr(0, 80), sitzung_ton::wav_kopf(2, 48000, 10, 16));
  const std::int16_t soll[] = {32767, -32767, 32766, -32767, 16383, -16383, 0, 32767, 3276, -32766};
  for (int r = 0; r < 10; ++r) {
    EXPECT_EQ(wert(d, static_cast<std::size_t>(r), 2, 0), soll[r]) << "frame " << r;
    EXPECT_EQ(wert(d, static_cast<std::size_t>(r), 2, 1), r < 4 ? 8191 : 0) << "frame " << r;
  }
}

TEST_F(MehrspurWav, FormFollowsTheSwitchPoint) {
  // mono, 4 frames: data 8 bytes, RIFF size 80
  struct Fall {
    std::uint64_t ab;
    const char* form;
  } faelle[] = {{81, "RIFF"}, {80, "RF64"}, {0, "RF64"}};
  for (const auto& f : faelle) {
    SpeicherLager a({0.1f, 0.2f, 0.3f, 0.4f});
    MehrspurOptionen o;
    o.rf64_ab = f.ab;
    schreibe_wav(ziel, {&a}, 16000, o);
    const std::string d = testing::read_file(ziel);
    ASSERT_EQ(d.size(), 88u);
    EXPECT_EQ(d.substr(0, 4), f.form) << f.ab;
    EXPECT_EQ(d.substr(0, 80), sitzung_ton::wav_kopf(1, 16000, 4, 16, f.ab));
  }
}

TEST_F(MehrspurWav, ReportsProgressAfterEveryChunkEndingAtOne) {
  // at 100 Hz a chunk is 3000 frames
  SpeicherLager a(std::vector<float>(7000, 0.5f)), b(std::vector<float>(2000, -0.5f));
  std::vector<double> stand;
  MehrspurOptionen o;
  o.fortschritt = [&](double x) { stand.push_back(x); };
  EXPECT_EQ(schreibe_wav(ziel, {&a, &b}, 100, o), 7000);
  EXPECT_EQ(stand, (std::vector<double>{3000.0 / 7000, 6000.0 / 7000, 1.0}));
  const std::string d = testing::read_file(ziel);
  ASSERT_EQ(d.size(), 80u + 7000 * 4);
  EXPECT_EQ(wert(d, 6999, 2, 0), 16383);
  EXPECT_EQ(wert(d, 1999, 2, 1), -16383);
  EXPECT_EQ(wert(d, 2000, 2, 1), 0);
}

TEST_F(MehrspurWav, CancelLeavesNoFilesAndAnOlderTargetUntouched) {
  for (int abbrechen_bei : {1, 3}) {
    testing::write_file(ziel, "alt");
    SpeicherLager a(std::vector<float>(9000, 0.5f));
    int gefragt = 0;
    MehrspurOptionen o;
    o.abbruch = [&] { return ++gefragt == abbrechen_bei; };
    EXPECT_THROW(schreibe_wav(ziel, {&a}, 100, o), sitzung_ton::SpeichernAbgebrochen) << abbrechen_bei;
    EXPECT_EQ(gefragt, abbrechen_bei);
    EXPECT_EQ(testing::read_file(ziel), "alt");
    EXPECT_FALSE(std::filesystem::exists(teil));
  }
  std::filesystem::remove(ziel);
  SpeicherLager a(std::vector<float>(10, 0.5f));
  MehrspurOptionen o;
  o.abbruch = [] { return true; };
  EXPECT_THROW(schreibe_wav(ziel, {&a}, 100, o), sitzung_ton::SpeichernAbgebrochen);
  EXPECT_FALSE(std::filesystem::exists(ziel));
  EXPECT_FALSE(std::filesystem::exists(teil));
}

TEST_F(MehrspurWav, TrackFailingOrAnsweringShortMidFileLeavesNothing) {
  for (bool kurz : {false, true}) {
    testing::write_file(ziel, "alt");
    SpeicherLager gut(std::vector<float>(9000, 0.5f));
    KaputtesLager kaputt(9000, 4000, kurz);
    EXPECT_THROW(schreibe_wav(ziel, {&gut, &kaputt}, 100), std::runtime_error) << kurz;
    EXPECT_EQ(testing::read_file(ziel), "alt");
    EXPECT_FALSE(std::filesystem::exists(teil));
  }
}

TEST_F(MehrspurWav, MissingFolderFailsWithTheSystemError) {
  SpeicherLager a({0.1f});
  EXPECT_THROW(schreibe_wav(ordner / "fehlt" / "x.wav", {&a}), std::system_error);
}

}  // namespace
}  // namespace quorvel::sitzung
