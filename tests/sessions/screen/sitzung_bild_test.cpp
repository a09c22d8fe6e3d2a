#include "sessions/screen/sitzung_bild/anschluss.h"

#include <gtest/gtest.h>

#include <cmath>

#include "medien_hilfe.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "test_files.h"

// What a session takes from the screen recording, once the program has
// installed it: the compact sound as AAC, the join of video pieces and
// sound, and the recorder behind the session's video runner.
namespace quorvel::sitzung_bild {
namespace {

using bild_aufnahme_daza::testhilfe::MedienTest;

class SitzungBild : public MedienTest {
 protected:
  void SetUp() override {
    MedienTest::SetUp();
    sitzung::anschliessen(anschluesse());
  }
  void TearDown() override {
    sitzung::anschliessen({});
    MedienTest::TearDown();
  }
};

TEST_F(SitzungBild, TheCompactFileIsAnM4aPublishedOnlyWhenComplete) {
  const auto ziel = datei("sitzung.m4a");
  auto z = sitzung::aac_datei()(ziel, 48000, 2);
  ASSERT_TRUE(z);
  EXPECT_GT(z->kbit(), 0);
  std::vector<float> block(48000 * 2);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = 0.25f * static_cast<float>(std::sin(0.05 * static_cast<double>(i / 2)));
  z->schreibe(block);
  EXPECT_FALSE(std::filesystem::exists(ziel));  // nothing under the final name before fertig
  z->fertig();
  EXPECT_TRUE(std::filesystem::exists(ziel));
  EXPECT_FALSE(std::filesystem::exists(ziel.string() + ".teil.m4a"));
  // The sound reads back: a second of 48 kHz stereo.
  const auto ton = bild_aufnahme_daza::lies_ton(ziel);
  EXPECT_EQ(ton.rate, 48000);
  EXPECT_EQ(ton.kanaele, 2);
  EXPECT_NEAR(static_cast<double>(ton.bytes.size()) / (48000.0 * 4), 1.0, 0.1);

  auto weg = sitzung::aac_datei()(datei("weg.m4a"), 48000, 2);
  weg->schreibe(block);
  weg->verwirf();
  EXPECT_FALSE(std::filesystem::exists(datei("weg.m4a")));
  EXPECT_FALSE(std::filesystem::exists(datei("weg.m4a.teil.m4a")));
}

TEST_F(SitzungBild, TheJoinTakesEveryPieceOfTheVideoWithTheSound) {
  bild_aufnahme_daza::testhilfe::video(datei("bild.mp4"), 20);
  bild_aufnahme_daza::testhilfe::video(datei("bild-2.mp4"), 20);
  quorvel::testing::write_file(datei("bild-2.ab"), "20000000");
  std::vector<std::int16_t> proben(48000 * 4);
  quorvel::testing::write_file(datei("ton.wav"), bild_aufnahme_daza::testhilfe::wav(1, 48000, proben));
  const auto ziel = datei("neben.mp4");
  sitzung::vereine_echt()(datei("bild.mp4"), datei("ton.wav"), ziel);
  const auto p = bild_aufnahme_daza::pruefe_datei(ziel);
  EXPECT_TRUE(p.h264);
  EXPECT_TRUE(p.ton);
  EXPECT_EQ(p.bilder, 40);  // both pieces
  EXPECT_THROW(sitzung::vereine_echt()(datei("fehlt.mp4"), datei("ton.wav"), datei("x.mp4")), std::runtime_error);
}

TEST_F(SitzungBild, WithoutTheScreenRecordingTheSessionSaysSo) {
  sitzung::anschliessen({});
  EXPECT_THROW(sitzung::aac_datei()(datei("a.m4a"), 48000, 2), std::runtime_error);
  EXPECT_THROW(sitzung::vereine_echt()(datei("a.mp4"), datei("b.wav"), datei("c.mp4")), std::runtime_error);
  EXPECT_FALSE(sitzung::anschluesse().bild);
  sitzung::anschliessen(anschluesse());
  EXPECT_TRUE(sitzung::anschluesse().bild);
  EXPECT_TRUE(sitzung::anschluesse().isoliere);
}

}  // namespace
}  // namespace quorvel::sitzung_bild
