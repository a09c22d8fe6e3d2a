#include <gtest/gtest.h>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/vorschau_qt/gpu_verkleinerer.h"

namespace quorvel::bildschirm_vorschau {
namespace {

namespace dx = platform::dxgi;
using bild_aufnahme_daza::BildFehler;

struct StufenFall {
  int b, h, min_breite;
  int stufe, breite, hoehe;
};

TEST(GpuVerkleinerer, LevelIsTheSmallestNotBelowTheMinimumWidth) {
  const StufenFall faelle[] = {
      {2560, 1440, 640, 2, 640, 360}, {1920, 1080, 640, 1, 960, 540}, {3840, 2160, 640, 2, 960, 540},
      {1280, 720, 640, 1, 640, 360},  {1024, 768, 640, 0, 1024, 768}, {4000, 3, 640, 0, 4000, 3},
      {4000, 2, 640, 0, 4000, 2},     {2560, 1440, 1, 9, 5, 2},
  };
  for (const StufenFall& f : faelle) {
    SCOPED_TRACE(std::to_string(f.b) + "x" + std::to_string(f.h));
    const int s = GpuVerkleinerer::stufe_fuer(f.b, f.h, f.min_breite);
    EXPECT_EQ(s, f.stufe);
    EXPECT_EQ(std::max(1, f.b >> s), f.breite);
    EXPECT_EQ(std::max(1, f.h >> s), f.hoehe);
  }
}

// One simulated monitor whose frames the test scripts.
struct Verkleinern : ::testing::Test {
  std::unique_ptr<bild_aufnahme_daza::Quelle> q;

  void oeffnen(std::uint32_t b, std::uint32_t h, dx::Simulation sim = {}) {
    dx::SimAdapter a;
    a.ausgaenge.push_back({.name = u"S"});
    sim.adapter.push_back(a);
    dx::set_simulation(sim);
    q = bild_aufnahme_daza::oeffne_quelle("S");
    bild(b, h, 0x00102030);
  }
  void bild(std::uint32_t b, std::uint32_t h, std::uint32_t wert) {
    dx::aendere_simulation([&](dx::Simulation& s) {
      s.adapter[0].ausgaenge[0].skript.push_back(dx::SimBild{.breite = b, .hoehe = h, .wert = wert});
    });
    ASSERT_TRUE(q->hole());
  }
  void TearDown() override {
    q.reset();
    EXPECT_EQ(dx::offene_objekte(), 0);
    EXPECT_EQ(dx::lebende_texturen(), 0);
    dx::set_simulation(std::nullopt);
  }
};

TEST_F(Verkleinern, PictureLagsOneCallBehindFromTheSecondCallOn) {
  oeffnen(2560, 1440);
  GpuVerkleinerer k(*q);
  EXPECT_EQ(k.stufe(), 2);
  const QImage erstes = k.hole();
  EXPECT_EQ(erstes.size(), QSize(640, 360));
  EXPECT_EQ(erstes.format(), QImage::Format_RGB32);
  EXPECT_EQ(erstes.pixel(10, 10), 0xFF102030u);  // the fourth byte made opaque
  bild(2560, 1440, 0x00445566);
  EXPECT_EQ(k.hole().pixel(639, 359), 0xFF102030u);  // the first frame again
  bild(2560, 1440, 0x00778899);
  EXPECT_EQ(k.hole().pixel(0, 0), 0xFF445566u);
  EXPECT_EQ(erstes.pixel(10, 10), 0xFF102030u);  // each picture owns its pixels
}

// A screen too narrow to halve: no mip chain, the whole frame comes back.
TEST_F(Verkleinern, LevelZeroMakesNoMipTextureAndCopiesStraight) {
  oeffnen(1024, 768);
  const int vorher = dx::lebende_texturen();
  GpuVerkleinerer k(*q);
  EXPECT_EQ(k.stufe(), 0);
  EXPECT_EQ(dx::lebende_texturen() - vorher, 2);  // the two read-back slots alone
  const QImage b = k.hole();
  EXPECT_EQ(b.size(), QSize(1024, 768));
  EXPECT_EQ(b.pixel(1023, 767), 0xFF102030u);
}

TEST_F(Verkleinern, WideMappedRowsGiveTheSamePicture) {
  dx::Simulation sim;
  sim.zeilen_zugabe = 64;
  oeffnen(1280, 720, sim);
  GpuVerkleinerer k(*q);
  const QImage b = k.hole();
  EXPECT_EQ(b.size(), QSize(640, 360));
  EXPECT_EQ(b.pixel(639, 359), 0xFF102030u);
}

TEST_F(Verkleinern, FailedConstructionGivesBackWhatItMade) {
  oeffnen(2560, 1440);
  const int vorher = dx::lebende_texturen();
  // mip texture and staging slot 0 succeed, slot 1 fails.
  dx::aendere_simulation([](dx::Simulation& s) { s.textur_fehler_bei = 3; });
  try {
    GpuVerkleinerer k(*q);
    FAIL() << "built";
  } catch (const BildFehler& e) {
    EXPECT_EQ(std::string(e.what()), "CreateTexture2D lager: 0x8007000E");
  }
  EXPECT_EQ(dx::lebende_texturen(), vorher);
}

TEST_F(Verkleinern, FailedMapRaisesAndTheNextCallGoesOn) {
  oeffnen(1280, 720);
  GpuVerkleinerer k(*q);
  k.hole();
  dx::aendere_simulation([](dx::Simulation& s) { s.map_status = dx::E_FAIL; });
  EXPECT_THROW(k.hole(), BildFehler);
  dx::aendere_simulation([](dx::Simulation& s) { s.map_status = dx::S_OK; });
  EXPECT_EQ(k.hole().size(), QSize(640, 360));
  k.frei();
  k.frei();
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
