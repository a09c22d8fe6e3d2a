#include <gtest/gtest.h>

#include <algorithm>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_aufnahme_daza/vereine.h"
#include "sessions/screen/bild_aufnahme_daza/wav.h"
#include "medien_hilfe.h"
#include "test_files.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

using namespace testhilfe;

class VereineTest : public MedienTest {
 protected:
  std::filesystem::path ton(int rate, double sekunden, int kanaele = 1) {
    const auto p = datei("ton-" + std::to_string(rate) + ".wav");
    std::vector<std::int16_t> proben(static_cast<std::size_t>(rate * sekunden * kanaele));
    for (std::size_t i = 0; i < proben.size(); ++i) proben[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
    quorvel::testing::write_file(p, wav(kanaele, rate, proben));
    return p;
  }
  std::vector<std::int64_t> geschrieben(const platform::media::Simulation& s, const std::string& schritt,
                                        std::uint32_t strom) {
    std::vector<std::int64_t> aus;
    for (const auto& w : *s.written) {
      if (w.step == schritt && w.stream == strom) aus.push_back(w.time);
    }
    return aus;
  }
};

TEST_F(VereineTest, VideoAndSoundBecomeOneCheckedFile) {
  video(datei("bild.mp4"), 20);
  const auto ziel = datei("ziel.teil.mp4");
  const Vereint v = vereine(datei("bild.mp4"), ton(16000, 3.0), ziel);
  EXPECT_EQ(v.bilder, 20);
  EXPECT_DOUBLE_EQ(v.ton_s, 3.0);
  EXPECT_EQ(v.kanaele, 1);
  EXPECT_EQ(v.stuecke, 1);
  const DateiPruefung d = pruefe_datei(ziel);
  EXPECT_TRUE(d.h264);
  EXPECT_TRUE(d.ton);
  EXPECT_EQ(d.ton_rate, 48000);
  EXPECT_EQ(d.bilder, 20);
}

TEST_F(VereineTest, OverlappingPiecesGetStrictlyRisingTimes) {
  video(datei("a.mp4"), 20);
  video(datei("b.mp4"), 20);
  video(datei("klein.mp4"), 5, 10, 32, 32);
  auto sim = simuliere();
  const Vereint v = vereine({{datei("fehlt.mp4"), 0}, {datei("a.mp4"), 0}, {datei("klein.mp4"), 0},
                             {datei("b.mp4"), 10'000'000}},
                            ton(48000, 1.0, 2), datei("ziel.mp4"), 24000);
  EXPECT_EQ(v.bilder, 40);
  EXPECT_EQ(v.stuecke, 4);
  const auto bild = geschrieben(*sim, "WriteSample", 0);
  ASSERT_EQ(bild.size(), 40u);
  EXPECT_EQ(bild.front(), 0);
  EXPECT_TRUE(std::adjacent_find(bild.begin(), bild.end(), std::greater_equal<>()) == bild.end());
  // b's first frame lands on 1 s, after a's last at 1.9 s: pushed one step behind.
  EXPECT_EQ(bild[20], bild[19] + 1);
}

TEST_F(VereineTest, SoundBeforeTheFirstFrameGetsTicksFromOneSecondOn) {
  video(datei("bild.mp4"), 10);
  auto sim = simuliere();
  vereine(std::vector<Stueck>{{datei("bild.mp4"), 50'000'000}}, ton(16000, 6.0), datei("ziel.mp4"));
  std::vector<std::int64_t> erwartet;
  for (std::int64_t t = 10'000'000; t <= 45'000'000; t += 5'000'000) erwartet.push_back(t);
  EXPECT_EQ(geschrieben(*sim, "SendStreamTick", 0), erwartet);
  // Sound at 16 kHz: blocks of 24 000 frames at 48 kHz, half a second apart.
  const auto ton_zeiten = geschrieben(*sim, "WriteSample", 1);
  ASSERT_GE(ton_zeiten.size(), 2u);
  EXPECT_EQ(ton_zeiten[1], 5'000'000);
}

TEST_F(VereineTest, RatesThatDoNotReach48kHzEvenlyAreRefusedBeforeTheWriter) {
  video(datei("bild.mp4"), 5);
  for (const int rate : {44100, 1, 32000}) {
    const auto ziel = datei("ziel-" + std::to_string(rate) + ".mp4");
    try {
      vereine(datei("bild.mp4"), ton(rate, rate == 1 ? 4.0 : 0.5), ziel);
      ADD_FAILURE() << rate;
    } catch (const FormatFehler& e) {
      EXPECT_STREQ(e.what(), "Ton muss 16 Bit, 1 oder 2 Kanaele, 16 oder 48 kHz sein");
    }
    EXPECT_FALSE(std::filesystem::exists(ziel)) << rate;
  }
}

TEST_F(VereineTest, NoPictureAnywhereFailsAndNothingIsDeleted) {
  EXPECT_THROW(vereine(datei("fehlt.mp4"), ton(16000, 1.0), datei("ziel.mp4")), BildFehler);
  EXPECT_FALSE(std::filesystem::exists(datei("ziel.mp4")));
  SchreiberWahl wahl;
  wahl.hardware = false;
  wahl.fragmentiert = true;
  oeffne_schreiber(datei("leer.mp4"), 64, 48, 10, wahl).frei();
  const auto ziel = datei("leer-ziel.mp4");
  try {
    vereine(datei("leer.mp4"), ton(16000, 1.0), ziel);
    FAIL();
  } catch (const BildFehler& e) {
    EXPECT_NE(std::string(e.what()).find("kein Bild in der Datei"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::exists(ziel));
}

TEST(HochAuf48k, RunsOnStraightLinesAcrossBlocks) {
  auto bytes = [](std::vector<std::int16_t> v) {
    std::vector<std::uint8_t> b;
    for (auto s : v) {
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xFF));
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return b;
  };
  auto [eins, rest] = _hoch_auf_48k(bytes({100, 400}), 1, 3, std::nullopt);
  EXPECT_EQ(eins, bytes({100, 100, 100, 200, 300, 400}));
  // The next block starts on the line from the carried frame; halves go to the even neighbour.
  auto [zwei, rest2] = _hoch_auf_48k(bytes({403, -32768}), 1, 2, rest);
  EXPECT_EQ(zwei, bytes({402, 403, -16182, -32768}));
  EXPECT_EQ(rest2, (std::vector<float>{-32768.0f}));
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
