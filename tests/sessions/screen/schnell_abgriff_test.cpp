#include <gtest/gtest.h>

#include "platform/clock.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/dd_teilen/dd_teilen.h"
#include "sessions/screen/vorschau_qt/schnell_abgriff.h"

namespace quorvel::bildschirm_vorschau {
namespace {

namespace dx = platform::dxgi;
using bild_aufnahme_daza::Marke;

struct Zaehler {
  int begonnen = 0;
  int beendet = 0;
  int geoeffnet = 0;
  int gdi = 0;
  int gdi_zu = 0;
};

// The real source on the simulated graphics stack; the thread set-up only
// counted.
struct ZaehlKern final : Kern {
  Zaehler& z;
  explicit ZaehlKern(Zaehler& zaehler) : z(zaehler) {}
  Marke beginne() override {
    ++z.begonnen;
    return {0, true};
  }
  void beende(const Marke&) override { ++z.beendet; }
  std::unique_ptr<bild_aufnahme_daza::Quelle> oeffne_quelle(const std::string& name) override {
    ++z.geoeffnet;
    return bild_aufnahme_daza::oeffne_quelle(name);
  }
};

struct ZaehlGdi final : Abgriff {
  Zaehler& z;
  explicit ZaehlGdi(Zaehler& zaehler) : z(zaehler) {}
  Roh hole(const Schirm&, const Ziel& ziel, const std::vector<Rechteck>&, std::uint32_t) override {
    ++z.gdi;
    return std::make_shared<const std::vector<std::uint8_t>>(static_cast<std::size_t>(ziel.breite * ziel.hoehe * 4),
                                                             1);
  }
  void schliesse() override { ++z.gdi_zu; }
};

struct SchnellTest : ::testing::Test {
  Zaehler z;
  double uhr = 100.0;
  std::shared_ptr<platform::VirtualClock> tor_uhr = std::make_shared<platform::VirtualClock>();
  dd_teilen::Tor tor{tor_uhr};
  std::unique_ptr<SchnellAbgriff> a;
  const Schirm schirm{0, 0, 2560, 1440};
  const Ziel ziel{1280, 720};

  void SetUp() override {
    dx::Simulation sim;
    dx::SimAdapter ad;
    ad.ausgaenge.push_back({.name = u"S"});
    sim.adapter.push_back(ad);
    dx::set_simulation(sim);
    a = std::make_unique<SchnellAbgriff>(std::make_unique<ZaehlGdi>(z), std::make_shared<ZaehlKern>(z),
                                         [this] { return uhr; }, &tor);
  }
  void TearDown() override {
    a->schliesse();
    a.reset();
    EXPECT_EQ(z.begonnen, z.beendet);
    EXPECT_TRUE(tor.aufnahme_beginnt(0.0));  // nothing left registered
    EXPECT_EQ(dx::offene_objekte(), 0);
    EXPECT_EQ(dx::gehaltene_bilder(), 0);
    dx::set_simulation(std::nullopt);
  }
  static void skript(std::vector<dx::SimSchritt> s) {
    dx::aendere_simulation([&](dx::Simulation& sim) {
      auto& k = sim.adapter[0].ausgaenge[0].skript;
      k.insert(k.end(), s.begin(), s.end());
    });
  }
  Roh hole(std::vector<Rechteck> abdeck = {}, std::uint32_t farbe = 0) { return a->hole(schirm, ziel, abdeck, farbe); }
};

TEST_F(SchnellTest, WithoutAScreenNameEverythingGoesToGdi) {
  hole();
  a->setze_bildschirm("");
  hole();
  EXPECT_EQ(a->weg(), "gdi");
  EXPECT_EQ(z.gdi, 2);
  EXPECT_EQ(z.begonnen, 0);
}

TEST_F(SchnellTest, StillScreenGivesTheSameImageAndMaskingChangesMakeANewOne) {
  a->setze_bildschirm("S");
  skript({dx::SimBild{.breite = 2560, .hoehe = 1440, .wert = 0x00304050}});
  const Roh erstes = hole();
  ASSERT_EQ(a->weg(), "dd");
  const QImage& b = std::get<QImage>(erstes);
  EXPECT_EQ(b.size(), QSize(640, 360));  // reduced on the card
  EXPECT_EQ(b.pixel(5, 5), 0xFF304050u);
  const Roh still = hole();
  EXPECT_EQ(std::get<QImage>(still).cacheKey(), b.cacheKey());
  skript({dx::SimZeiger{.zeit = 5}});  // only the pointer moved
  EXPECT_EQ(std::get<QImage>(hole()).cacheKey(), b.cacheKey());
  const Roh bedeckt = hole({{0, 0, 640, 360}}, 0x0D0807);
  EXPECT_NE(std::get<QImage>(bedeckt).cacheKey(), b.cacheKey());
  EXPECT_EQ(std::get<QImage>(bedeckt).pixel(5, 5), 0xFF07080Du);
  EXPECT_EQ(std::get<QImage>(bedeckt).pixel(600, 300), 0xFF304050u);
  EXPECT_EQ(z.gdi, 0);
  EXPECT_EQ(z.geoeffnet, 1);
}

TEST_F(SchnellTest, NoImageYetGoesToGdiAndKeepsTheSourceOpen) {
  a->setze_bildschirm("S");
  hole();
  EXPECT_EQ(a->weg(), "gdi");
  skript({dx::SimBild{.breite = 800, .hoehe = 600, .wert = 0x00112233}});
  hole();
  EXPECT_EQ(a->weg(), "dd");
  EXPECT_EQ(z.geoeffnet, 1);
}

// A recording goes first: the grabber lets go at its next grab without a
// pause and comes back once the recording ended.
TEST_F(SchnellTest, ARecordingTakingTheSlotMovesThePreviewToGdi) {
  a->setze_bildschirm("S");
  skript({dx::SimBild{.breite = 800, .hoehe = 600, .wert = 0x00112233}});
  hole();
  ASSERT_EQ(a->weg(), "dd");
  EXPECT_FALSE(tor.aufnahme_beginnt(0.0));  // the preview still holds it
  hole();
  EXPECT_EQ(a->weg(), "gdi");
  EXPECT_EQ(z.beendet, 1);
  tor.aufnahme_endet();
  skript({dx::SimBild{.breite = 800, .hoehe = 600, .wert = 0x00112233}});
  hole();
  EXPECT_EQ(a->weg(), "dd");
  EXPECT_EQ(z.geoeffnet, 2);
}

struct PausenFall {
  const char* was;
  std::function<void(dx::Simulation&)> lage;
};

// A failed opening pauses the duplication for two seconds on the clock.
TEST_F(SchnellTest, FailedOpeningPausesAndRetriesAfterTwoSeconds) {
  const PausenFall faelle[] = {
      {"rotated", [](dx::Simulation& s) { s.adapter[0].ausgaenge[0].drehung = 3; }},
      {"refused", [](dx::Simulation& s) { s.adapter[0].ausgaenge[0].duplicate_status = dx::E_FAIL; }},
      {"gone", [](dx::Simulation& s) { s.adapter[0].ausgaenge[0].angeschlossen = false; }},
  };
  for (const PausenFall& f : faelle) {
    SCOPED_TRACE(f.was);
    dx::aendere_simulation(f.lage);
    a->setze_bildschirm(f.was);  // a new name closes and starts over
    a->setze_bildschirm("S");
    const int versuche = z.begonnen;
    hole();
    EXPECT_EQ(a->weg(), "gdi");
    EXPECT_EQ(z.begonnen, versuche + 1);
    EXPECT_EQ(z.begonnen, z.beendet);
    uhr += 1.9;
    hole();
    EXPECT_EQ(z.begonnen, versuche + 1);  // within the pause: not even tried
    uhr += 0.2;
    hole();
    EXPECT_EQ(z.begonnen, versuche + 2);
    a->schliesse();
    EXPECT_EQ(dx::offene_objekte(), 0);
    SetUp();  // a fresh simulation and grabber for the next case
  }
}

TEST_F(SchnellTest, ALostDuplicationIsReopenedAndTheLastImageStays) {
  a->setze_bildschirm("S");
  skript({dx::SimBild{.breite = 800, .hoehe = 600, .wert = 0x00112233},
          static_cast<dx::HRESULT>(bild_aufnahme_daza::DXGI_ERROR_ACCESS_LOST)});
  const QImage b = std::get<QImage>(hole());
  const Roh nach = hole();
  EXPECT_EQ(a->weg(), "dd");
  EXPECT_EQ(std::get<QImage>(nach).cacheKey(), b.cacheKey());
  EXPECT_EQ(dx::gehaltene_bilder(), 0);

  // A loss whose reopen fails: GDI and the pause.
  skript({static_cast<dx::HRESULT>(bild_aufnahme_daza::DXGI_ERROR_ACCESS_LOST)});
  dx::aendere_simulation([](dx::Simulation& s) { s.entfernt = dx::DXGI_ERROR_DEVICE_REMOVED; });
  hole();
  EXPECT_EQ(a->weg(), "gdi");
  EXPECT_EQ(z.begonnen, z.beendet);
}

// Without a downscaler the processor reduces; a screen no wider than the
// preview is copied, never shared with the block the next grab overwrites.
TEST_F(SchnellTest, ProcessorPathCopiesSmallScreensWhole) {
  dx::aendere_simulation([](dx::Simulation& s) { s.textur_fehler_bei = 2; });  // the mip chain
  a->setze_bildschirm("S");
  skript({dx::SimBild{.breite = 640, .hoehe = 480, .wert = 0x00ABCDEF}});
  const QImage erstes = std::get<QImage>(hole());
  ASSERT_EQ(a->weg(), "dd");
  EXPECT_EQ(erstes.size(), QSize(640, 480));
  skript({dx::SimBild{.breite = 640, .hoehe = 480, .wert = 0x00010203}});
  const QImage zweites = std::get<QImage>(hole());
  EXPECT_EQ(zweites.pixel(0, 0), 0xFF010203u);
  EXPECT_EQ(erstes.pixel(0, 0), 0xFFABCDEFu);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
