#include <gtest/gtest.h>

#include <algorithm>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_aufnahme_daza/schreiber.h"
#include "medien_hilfe.h"
#include "test_files.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

using namespace testhilfe;
using SchreiberTest = MedienTest;

int versuche(const std::vector<std::string>& spur) {
  return static_cast<int>(std::count(spur.begin(), spur.end(), "MFCreateFile") +
                          std::count(spur.begin(), spur.end(), "MFCreateSinkWriterFromURL"));
}

TEST_F(SchreiberTest, WaysAreTriedInTheirFixedOrder) {
  struct Fall {
    bool fragmentiert_sinkt, texturen, karte;
    int weg;
    bool frag, gpu, hardware;
  };
  const std::vector<Fall> faelle{
      {false, true, true, 1, true, true, true},    {false, true, false, 2, true, true, false},
      {false, false, true, 3, true, false, true},  {false, false, false, 4, true, false, false},
      {true, true, true, 5, false, true, true},    {true, true, false, 6, false, true, false},
      {true, false, true, 7, false, false, true},  {true, false, false, 8, false, false, false},
  };
  for (const auto& f : faelle) {
    auto sim = simuliere();
    sim->no_fragmented_sink = f.fragmentiert_sinkt;
    sim->textures = f.texturen;
    sim->hardware_encoder = f.karte;
    SchreiberWahl wahl;
    wahl.fragmentiert = true;
    wahl.verwalter = std::make_shared<int>(0);
    Schreiber s = oeffne_schreiber(datei("weg.mp4"), 64, 48, 10, wahl);
    SCOPED_TRACE(f.weg);
    EXPECT_EQ(versuche(*sim->trace), f.weg);
    EXPECT_EQ(s.fragmentiert, f.frag);
    EXPECT_EQ(s.gpu, f.gpu);
    EXPECT_EQ(s.hardware, f.hardware);
    EXPECT_EQ(s.kodierer, f.hardware ? "Grafikkarte" : "Software-H.264");
    s.frei();
  }
}

TEST_F(SchreiberTest, TheLastWaysErrorReachesTheCallerUnchanged) {
  auto sim = simuliere();
  sim->fail_step["BeginWriting"] = 0;
  sim->code = static_cast<platform::media::HRESULT>(0x80070005u);
  SchreiberWahl wahl;
  wahl.fragmentiert = true;
  try {
    oeffne_schreiber(datei("nie.mp4"), 64, 48, 10, wahl);
    FAIL();
  } catch (const BildFehler& e) {
    EXPECT_EQ(e.hr(), 0x80070005u);
    EXPECT_NE(std::string(e.what()).find("BeginWriting"), std::string::npos);
  }
  EXPECT_EQ(versuche(*sim->trace), 4);  // fragmented and plain, each with and without hardware
}

TEST_F(SchreiberTest, OddOrTinySizesFailBeforeAnyFileExists) {
  struct Fall {
    int b, h, ab, ah;
  };
  for (const auto& f : std::vector<Fall>{{1921, 1080, 0, 0}, {1920, 1081, 0, 0}, {1920, 1080, 1279, 720}, {0, 48, 0, 0}}) {
    SchreiberWahl wahl;
    wahl.aus_breite = f.ab;
    wahl.aus_hoehe = f.ah;
    EXPECT_THROW(oeffne_schreiber(datei("ungerade.mp4"), f.b, f.h, 15, wahl), std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(datei("ungerade.mp4")));
  }
}

TEST_F(SchreiberTest, ARefusedRateWishIsRetriedWithout) {
  auto sim = simuliere();
  sim->refuse_rate_control = true;
  SchreiberWahl wahl;
  wahl.hardware = false;
  Schreiber s = oeffne_schreiber(datei("rate.mp4"), 64, 48, 10, wahl);
  EXPECT_EQ(std::count(sim->trace->begin(), sim->trace->end(), "SetInputMediaType"), 2);
  s.frei();
  s.frei();
}

TEST_F(SchreiberTest, TheEncoderInUseDecidesNameAndHardware) {
  auto sim = simuliere();
  sim->hardware_encoder = true;
  sim->hardware_name = u"Karte X";
  EXPECT_EQ(oeffne_schreiber(datei("k.mp4"), 64, 48, 10).kodierer, "Karte X");
  sim->hardware_url.clear();
  // Without a hardware URL the encoder counts as software even on a way that allowed hardware.
  const Schreiber s = oeffne_schreiber(datei("k.mp4"), 64, 48, 10);
  EXPECT_FALSE(s.hardware);
  EXPECT_EQ(s.kodierer, "Karte X");
}

TEST_F(SchreiberTest, WithoutAGraphicsCardTheSoftwareEncoderWritesAPlayableFile) {
  const auto p = datei("echt.mp4");
  SchreiberWahl wahl;
  wahl.aus_breite = 64;
  wahl.aus_hoehe = 48;
  Schreiber s = oeffne_schreiber(p, 128, 96, 10, wahl);
  EXPECT_FALSE(s.hardware);
  EXPECT_FALSE(s.fragmentiert);
  EXPECT_FALSE(s.kodierer.empty());
  for (int i = 0; i < 10; ++i) s.schreibe(i * 1'000'000, 1'000'000, farbe(10, 20, 30, 128, 96));
  s.schliesse();
  s.frei();
  const DateiPruefung d = pruefe_datei(p);
  EXPECT_TRUE(d.h264);
  EXPECT_EQ(d.breite, 64);
  EXPECT_EQ(d.hoehe, 48);
  EXPECT_EQ(d.bilder, 10);
  EXPECT_EQ(d.zeiten.front(), 0);
  EXPECT_TRUE(std::is_sorted(d.zeiten.begin(), d.zeiten.end()));
  EXPECT_FALSE(d.ton);
  EXPECT_EQ(d.ton_rate, 0);
  EXPECT_GE(d.dauer_100ns, 9'000'000u);
}

TEST_F(SchreiberTest, AFragmentedFileDroppedWithoutFinishingStillChecks) {
  const auto p = datei("zerrissen.mp4");
  SchreiberWahl wahl;
  wahl.fragmentiert = true;
  {
    Schreiber s = oeffne_schreiber(p, 64, 48, 10, wahl);
    ASSERT_TRUE(s.fragmentiert);
    for (int i = 0; i < 35; ++i) s.schreibe(i * 1'000'000, 1'000'000, farbe(200, 100, 50, 64, 48));
    s.frei();
  }
  const DateiPruefung d = pruefe_datei(p);
  EXPECT_TRUE(d.h264);
  EXPECT_GT(d.bilder, 0);
  EXPECT_LT(d.bilder, 35);
  EXPECT_EQ(d.zeiten.front(), 0);
  EXPECT_GT(d.dauer_100ns, 0u);
}

TEST_F(SchreiberTest, TheTopOfThePictureStaysOnTop) {
  const auto p = datei("oben.mp4");
  SchreiberWahl wahl;
  wahl.hardware = false;
  Schreiber s = oeffne_schreiber(p, 64, 48, 10, wahl);
  const auto oben_hell = [](std::uint8_t* a, int schritt) {
    for (int y = 0; y < 48; ++y) std::fill(a + y * schritt, a + (y + 1) * schritt, y < 24 ? 255 : 0);
  };
  for (int i = 0; i < 3; ++i) s.schreibe(i * 1'000'000, 1'000'000, oben_hell);
  s.schliesse();
  s.frei();
  const Helligkeit h = lies_helligkeit(p, 1);
  ASSERT_EQ(h.breite, 64);
  ASSERT_EQ(h.hoehe, 48);
  ASSERT_EQ(h.schritt, 64);
  ASSERT_EQ(h.bytes.size(), 64u * 48u);
  EXPECT_GT(h.bytes[2 * 64 + 10], 200);
  EXPECT_LT(h.bytes[45 * 64 + 10], 50);
  try {
    lies_helligkeit(p, -1);
    FAIL();
  } catch (const BildFehler& e) {
    EXPECT_EQ(e.hr(), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_NE(std::string(e.what()).find("Bild -1 gibt es nicht"), std::string::npos);
  }
}

TEST_F(SchreiberTest, AFileWithoutPictureHasNoVideoTrack) {
  const auto p = datei("nur_ton.wav");
  quorvel::testing::write_file(p, wav(1, 16000, std::vector<std::int16_t>(1600, 5)));
  try {
    pruefe_datei(p);
    FAIL();
  } catch (const BildFehler& e) {
    EXPECT_EQ(e.hr(), MF_E_INVALIDSTREAMNUMBER);
  }
  const TonDaten t = lies_ton(p);
  EXPECT_EQ(t.rate, 16000);
  EXPECT_EQ(t.kanaele, 1);
  EXPECT_EQ(t.bytes.size(), 3200u);
  EXPECT_THROW(lies_ton(datei("fehlt.mp4")), BildFehler);
}

// The last frame lasts as long as it was written for: a player shows it and
// the file is as long as the recording, plain or fragmented.
TEST_F(SchreiberTest, TheLastFrameKeepsItsDurationAndIsShown) {
  for (const bool fragmentiert : {false, true}) {
    SCOPED_TRACE(fragmentiert ? "fragmented" : "plain");
    const auto p = datei(fragmentiert ? "ende_frag.mp4" : "ende.mp4");
    SchreiberWahl wahl;
    wahl.hardware = false;
    wahl.fragmentiert = fragmentiert;
    Schreiber s = oeffne_schreiber(p, 64, 48, 10, wahl);
    for (int i = 0; i < 10; ++i) {
      const std::uint8_t w = i == 9 ? 240 : 16;
      s.schreibe(i * 1'000'000, 1'000'000, farbe(w, w, w, 64, 48));
    }
    s.schliesse();
    s.frei();
    const DateiPruefung d = pruefe_datei(p);
    EXPECT_EQ(d.bilder, 10);
    EXPECT_EQ(d.dauer_100ns, 10'000'000u);
    const Helligkeit letztes = lies_helligkeit(p, 9);
    ASSERT_EQ(letztes.bytes.size(), 64u * 48u);
    EXPECT_GT(letztes.bytes[24 * 64 + 32], 200);
  }
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
