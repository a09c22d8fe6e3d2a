// The preview thread with its own grabber on the simulated system: frames
// through Desktop Duplication, and through GDI while a recording holds the
// duplication slot.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dxgi.h"
#include "platform/sim/gui.h"
#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/dd_teilen/dd_teilen.h"
#include "sessions/screen/vorschau_qt/vorschau_faden.h"
#include "sim_desktop.h"

namespace quorvel::bildschirm_vorschau {
namespace {

namespace dx = platform::dxgi;
using bild_aufnahme_daza::HR;

int mf(unsigned long, unsigned long) { return 0; }
int mf_ende() { return 0; }

// The media framework answers; COM counts.
struct Dienste final : bild_aufnahme_daza::Systemdienste {
  int tiefe = 0;
  HR co_init() override { return tiefe++ == 0 ? 0 : 1; }
  void co_uninit() override { --tiefe; }
  void* lade(const std::string&, std::string&) override { return &tiefe; }
  void* eintrag(void*, const char* f) override {
    if (std::strcmp(f, "MFStartup") == 0) return reinterpret_cast<void*>(&mf);
    if (std::strcmp(f, "MFShutdown") == 0) return reinterpret_cast<void*>(&mf_ende);
    return nullptr;
  }
  void senke_prioritaet() override {}
};

struct VorschauWeg : testing::SimDesktopTest {
  std::shared_ptr<Dienste> dienste = std::make_shared<Dienste>();
  std::vector<QImage> bilder;
  std::vector<std::pair<std::string, std::string>> status;
  double uhr = 10.0;
  std::shared_ptr<VorschauFaden> faden;

  void SetUp() override {
    bild_aufnahme_daza::setze_systemdienste(dienste);
    dx::Simulation sim;
    dx::SimAdapter a;
    a.ausgaenge.push_back({.name = u"\\\\.\\DISPLAY1"});
    sim.adapter.push_back(a);
    dx::set_simulation(sim);
    desk.gui()->set_desktop({0, 0}, platform::sim::Picture{2560, 1440, std::vector<std::uint32_t>(2560 * 1440, 0x00AA5500)});
    Umgebung u;
    u.auf_bild = [this](const QImage& b) { bilder.push_back(b); };
    u.auf_status = [this](const std::string& s, const std::string& g) { status.emplace_back(s, g); };
    u.bildschirme = [] { return std::vector<Bildschirm>{{1, "\\\\.\\DISPLAY1", 0, 0, 2560, 1440, true}}; };
    u.gesperrt = [] { return false; };
    u.uhr = [this] { return uhr; };
    u.cpu = [] { return 0.0; };
    faden = VorschauFaden::erzeuge(u);
    faden->beenden();  // the test runs the passes itself
    faden->setze(true, std::nullopt, std::nullopt, Welt{true, {}});
  }
  void TearDown() override {
    faden.reset();
    EXPECT_EQ(dienste->tiefe, 0);  // every COM start undone
    EXPECT_EQ(dx::offene_objekte(), 0);
    dx::set_simulation(std::nullopt);
    bild_aufnahme_daza::setze_systemdienste(nullptr);
  }
  void frame(std::uint32_t wert) {
    dx::aendere_simulation([&](dx::Simulation& s) {
      s.adapter[0].ausgaenge[0].skript.push_back(dx::SimBild{.breite = 2560, .hoehe = 1440, .wert = wert});
    });
  }
  void pass() { uhr += faden->schritt(); }
};

TEST_F(VorschauWeg, DuplicationFirstAndGdiWhileARecordingHoldsTheSlot) {
  frame(0x00102030);
  pass();
  ASSERT_EQ(bilder.size(), 1u);
  EXPECT_EQ(bilder.back().size(), QSize(640, 360));
  EXPECT_EQ(bilder.back().pixel(100, 100), 0xFF102030u);  // the duplicated frame
  EXPECT_EQ(status.back(), (std::pair<std::string, std::string>{"laeuft", ""}));

  EXPECT_FALSE(dd_teilen::tor().aufnahme_beginnt(0.0));  // the preview still holds it
  pass();
  ASSERT_EQ(bilder.size(), 2u);
  EXPECT_EQ(bilder.back().pixel(100, 100), 0xFFAA5500u);  // the desktop through GDI
  EXPECT_EQ(dienste->tiefe, 0);                          // the duplication's thread set-up undone
  dd_teilen::tor().aufnahme_endet();

  frame(0x00405060);
  pass();
  EXPECT_EQ(bilder.back().pixel(100, 100), 0xFF405060u);
  faden->setze(false);
  pass();  // at rest: the grabber and its duplication are let go
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
