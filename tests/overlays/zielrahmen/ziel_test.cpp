#include "overlays/zielrahmen/ziel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "overlays/zielrahmen/konstanten.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::zielrahmen {
namespace {

using namespace intern;
using platform::sim::Desktop;

class ZielrahmenZiel : public ::testing::Test {
 protected:
  void TearDown() override {
    setze_zielpruefung({});
    setze_arbeitsflaeche_ersatz({});
  }
  Hwnd fenster(RECT r, std::optional<RECT> kante = std::nullopt) {
    const Hwnd w = desk->add_window({.class_name = "Editor"});
    desk->gui()->place(w, r, kante);
    return w;
  }

  std::shared_ptr<Desktop> desk = std::make_shared<Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

TEST_F(ZielrahmenZiel, VisibleRectanglePrefersTheFrameBoundsAndFallsBackUnchecked) {
  EXPECT_EQ(sichtbares_rechteck(0), std::nullopt);
  const Hwnd normal = fenster({93, 100, 1117, 817}, RECT{100, 100, 1110, 810});
  EXPECT_EQ(sichtbares_rechteck(normal), (Rechteck{100, 100, 1010, 710}));
  // Empty or inverted bounds are not believed; the window rectangle is
  // taken as it is, however small.
  const Hwnd flach = fenster({5, 5, 5, 9}, RECT{10, 10, 10, 30});
  EXPECT_EQ(sichtbares_rechteck(flach), (Rechteck{5, 5, 0, 4}));
  const Hwnd verkehrt = fenster({0, 0, 40, 30}, RECT{10, 30, 40, 20});
  EXPECT_EQ(sichtbares_rechteck(verkehrt), (Rechteck{0, 0, 40, 30}));
  desk->gui()->fail_dwm(true);
  EXPECT_EQ(sichtbares_rechteck(normal), (Rechteck{93, 100, 1024, 717}));
  desk->close_window(normal);
  EXPECT_EQ(sichtbares_rechteck(normal), std::nullopt);
}

TEST_F(ZielrahmenZiel, TargetIsJudgedByTheInjectorsOwnTests) {
  struct Fall {
    bool minimiert, eigen, feld_fokussiert, erwartet;
  };
  const Fall faelle[] = {
      {false, false, false, true}, {true, false, false, false}, {true, true, true, false},
      {false, true, true, true},   {false, true, false, false},
  };
  const Hwnd w = 0x4242;
  EXPECT_TRUE(taugt_als_ziel(w));  // nothing registered: in doubt a target
  EXPECT_FALSE(taugt_als_ziel(0));
  for (const Fall& f : faelle) {
    setze_zielpruefung({[&](Hwnd h) { return h == w && f.minimiert; },
                        [&](Hwnd h) { return h == w && f.eigen; },
                        [&](Hwnd h) { return h == w && f.feld_fokussiert; }});
    EXPECT_EQ(taugt_als_ziel(w), f.erwartet) << f.minimiert << f.eigen << f.feld_fokussiert;
  }
  setze_zielpruefung({[](Hwnd) -> bool { throw std::runtime_error("gone"); }, {}, {}});
  EXPECT_TRUE(taugt_als_ziel(w));
}

TEST_F(ZielrahmenZiel, KeepingOnTopReordersWithoutActivating) {
  auto& gui = *desk->gui();
  const Hwnd ziel = fenster({0, 0, 800, 600});
  desk->user_activates(ziel);
  ASSERT_TRUE(gui.register_class(u"Rahmen", 1, 0).ok());
  const auto neu = [&] { return gui.create_window_ex(EX_STIL, u"Rahmen", u"", 0, 0, 0, 800, 600, 0, 1).value; };
  const Hwnd rahmen = neu();
  const Hwnd andere = neu();  // another always-on-top window came up later
  EXPECT_TRUE(oben_halten(user32(), rahmen));
  EXPECT_EQ(gui.z_order().front(), rahmen);
  EXPECT_EQ(desk->foreground(), ziel);
  gui.destroy_window(rahmen);
  gui.destroy_window(andere);
  EXPECT_FALSE(oben_halten(user32(), rahmen));
}

TEST_F(ZielrahmenZiel, WorkAreaAsksTheFallbackOnlyWhenTheNativeQueryCannotAnswer) {
  desk->gui()->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                             {{1920, 0, 4480, 1440}, {1920, 0, 4480, 1392}}});
  int gefragt = 0;
  setze_arbeitsflaeche_ersatz([&](Hwnd) {
    ++gefragt;
    return std::optional<Rechteck>{Rechteck{1, 2, 3, 4}};
  });
  const Hwnd rechts = fenster({2000, 100, 2600, 700});
  EXPECT_EQ(arbeitsflaeche(rechts), (Rechteck{1920, 0, 2560, 1392}));
  desk->gui()->fail_monitor_info(true);
  EXPECT_EQ(arbeitsflaeche(rechts), std::nullopt);
  EXPECT_EQ(gefragt, 0);
  EXPECT_EQ(arbeitsflaeche(0), (Rechteck{1, 2, 3, 4}));
  EXPECT_EQ(gefragt, 1);
}

TEST_F(ZielrahmenZiel, ATestRunIsNotTheRealApplication) { EXPECT_FALSE(echte_app()); }

}  // namespace
}  // namespace quorvel::zielrahmen
