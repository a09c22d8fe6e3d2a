#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/dxgi.h"
#include "sessions/screen/bild_aufnahme/aufnahme.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "medien_hilfe.h"

namespace quorvel::bild_aufnahme {
namespace {

namespace dx = platform::dxgi;
using bild_aufnahme_daza::testhilfe::MedienTest;

class DuplikationsKernTest : public MedienTest {
 protected:
  void TearDown() override {
    dx::set_simulation(std::nullopt);
    MedienTest::TearDown();
  }
  static dx::SimAusgang ausgang(const char16_t* name, std::array<std::int32_t, 4> wo, bool an = true) {
    dx::SimAusgang a;
    a.name = name;
    a.desktop = wo;
    a.angeschlossen = an;
    return a;
  }
};

TEST_F(DuplikationsKernTest, TheDuplicationsMonitorsAreTheDesktopsWhileTheSystemHasIt) {
  EXPECT_FALSE(duplikation_vorhanden());
  const auto ohne = desktop_kern();
  dx::Simulation sim;
  dx::SimAdapter a1, a2;
  a1.ausgaenge = {ausgang(u"\\\\.\\DISPLAY2", {-1280, 0, 0, 1024}), ausgang(u"\\\\.\\DISPLAY3", {0, 0, 10, 10}, false)};
  a2.ausgaenge = {ausgang(u"\\\\.\\DISPLAY1", {0, 0, 2560, 1440})};
  sim.adapter = {a1, a2};
  dx::set_simulation(sim);
  ASSERT_TRUE(duplikation_vorhanden());
  EXPECT_EQ(desktop_kern(), duplikations_kern());
  EXPECT_NE(ohne, duplikations_kern());
  // The detached output is left out; the one at the desktop's origin is the
  // primary and comes first.
  const std::vector<Bildschirm> soll = {{1, "\\\\.\\DISPLAY1", 0, 0, 2560, 1440, true},
                                        {2, "\\\\.\\DISPLAY2", -1280, 0, 1280, 1024, false}};
  EXPECT_EQ(desktop_kern()->bildschirme(), soll);
  dx::set_simulation(std::nullopt);
  EXPECT_EQ(desktop_kern(), ohne);
  EXPECT_TRUE(duplikations_kern()->bildschirme().empty());
}

TEST_F(DuplikationsKernTest, ARecordingOfTheDuplicatedScreenShowsItsPictures) {
  dx::Simulation sim;
  dx::SimAdapter a;
  auto aus = ausgang(u"\\\\.\\DISPLAY1", {0, 0, 64, 48});
  // A dark desktop first; a bright one comes once the recording runs.
  aus.skript = {dx::SimBild{.breite = 64, .hoehe = 48, .wert = 0xFF202020, .present_time = 1}};
  a.ausgaenge = {aus};
  sim.adapter = {a};
  dx::set_simulation(sim);

  Einstellungen e;
  e.hardware = false;
  e.mit_zeiger = false;
  e.fragmentiert = false;
  BildAufnahme rec(datei("bild.mp4"), std::move(e));
  rec.start();
  // Wait on the recorder's own counters.
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto warte = [&](const char* zahl, int wenigstens) {
    while (rec.zahlen()[zahl].get<int>() < wenigstens && std::chrono::steady_clock::now() < bis) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  warte("schritte", 3);
  dx::aendere_simulation([](dx::Simulation& s) {
    s.adapter[0].ausgaenge[0].skript.push_back(
        dx::SimBild{.breite = 64, .hoehe = 48, .wert = 0xFFE0E0E0, .present_time = 2});
  });
  warte("bilder", 1);
  const auto z = rec.stop();
  EXPECT_EQ(z["zustand"], "beendet") << z.dump();
  EXPECT_EQ(z["bilder"], 1) << z.dump();
  const auto d = bild_aufnahme_daza::pruefe_datei(datei("bild.mp4"));
  EXPECT_TRUE(d.h264);
  EXPECT_EQ(d.breite, 64);
  EXPECT_EQ(d.hoehe, 48);
  ASSERT_GE(d.bilder, 2);
  const auto erst = bild_aufnahme_daza::lies_helligkeit(datei("bild.mp4"), 0);
  const auto zuletzt = bild_aufnahme_daza::lies_helligkeit(datei("bild.mp4"), d.bilder - 1);
  ASSERT_FALSE(erst.bytes.empty());
  ASSERT_FALSE(zuletzt.bytes.empty());
  const int mitte = (24 * erst.schritt) + 32;
  EXPECT_LT(erst.bytes[mitte], 64);
  EXPECT_GT(zuletzt.bytes[mitte], 192);
  EXPECT_EQ(dx::offene_objekte(), 0);
  EXPECT_EQ(dx::gehaltene_bilder(), 0);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme
