#include <gtest/gtest.h>

#include <QWindow>

#include "chrome_desktop.h"
#include "gui_app.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using namespace platform;
using win_chrome::Ltrb;
using win_chrome::taskleisten_luft;

TEST(TaskbarGap, OnePixelAtTheHiddenBarsEdgeOnlyForACoveringRectangle) {
  const Ltrb schirm{0, 0, 1920, 1080};
  struct Fall {
    Ltrb rect;
    std::optional<std::uint32_t> kante;
    Ltrb soll;
  };
  for (const Fall& f : {
           Fall{schirm, ABE_BOTTOM, {0, 0, 1920, 1079}},
           Fall{schirm, ABE_LEFT, {1, 0, 1920, 1080}},
           Fall{schirm, ABE_TOP, {0, 1, 1920, 1080}},
           Fall{schirm, ABE_RIGHT, {0, 0, 1919, 1080}},
           Fall{{0, 0, 1920, 1079}, ABE_BOTTOM, {0, 0, 1920, 1079}},  // applied twice: still one pixel
           Fall{{-8, -8, 1928, 1088}, ABE_LEFT, {1, -8, 1928, 1088}},  // the overhang goes on that side
           Fall{{1920, 0, 3840, 1080}, ABE_LEFT, {1920, 0, 3840, 1080}},  // another monitor
           Fall{{1, 0, 1920, 1080}, ABE_BOTTOM, {1, 0, 1920, 1080}},
           Fall{{0, 0, 1920, 1079}, ABE_TOP, {0, 0, 1920, 1079}},
           Fall{schirm, std::nullopt, schirm},
           Fall{schirm, 7u, schirm},
       }) {
    EXPECT_EQ(taskleisten_luft(f.rect, schirm, f.kante), f.soll) << f.rect[0] << "," << f.rect[3];
  }
  EXPECT_TRUE(win_chrome::deckt_den_schirm(schirm, schirm));
  EXPECT_EQ(win_chrome::ltrb({10, -3, 100, 50}), (Ltrb{10, -3, 110, 47}));
}

class HiddenTaskbar : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.desktop->gui()->set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
                                          {{1920, 0, 3840, 1200}, {1920, 0, 3840, 1160}}});
  }
  std::size_t fragen() const { return desktop.desktop->trace().count("appbar"); }
  bool app = (testing::gui_app(), true);
  ChromeDesktop desktop;
  QWindow fenster;
};

TEST_F(HiddenTaskbar, TheEdgeIsAskedPerMonitorInItsOrder) {
  const auto h = desktop.adopt(fenster, {100, 100, 900, 700});
  EXPECT_FALSE(win_chrome::taskleiste_versteckt_sich());
  EXPECT_EQ(win_chrome::versteckte_taskleiste(h), std::nullopt);
  EXPECT_EQ(fragen(), 2u) << "one state question each, no edge asked";
  // Bars hidden on two edges of the first monitor and one of the second.
  desktop.chrome.add_auto_hide_bar({0, 0, 1920, 1080}, ABE_LEFT);
  desktop.chrome.add_auto_hide_bar({0, 0, 1920, 1080}, ABE_TOP);
  desktop.chrome.add_auto_hide_bar({1920, 0, 3840, 1200}, ABE_RIGHT);
  EXPECT_TRUE(win_chrome::taskleiste_versteckt_sich());
  EXPECT_EQ(win_chrome::versteckte_taskleiste(h), ABE_TOP) << "bottom, top, left, right";
  const auto zweiter = desktop.adopt(fenster, {2000, 100, 2900, 700});
  EXPECT_EQ(win_chrome::versteckte_taskleiste(zweiter), ABE_RIGHT);
  const auto vorher = fragen();
  EXPECT_EQ(win_chrome::versteckte_taskleiste(0), std::nullopt);
  EXPECT_EQ(fragen(), vorher) << "no window: the shell is not asked";
  desktop.desktop->gui()->fail_monitor_info(true);
  EXPECT_EQ(win_chrome::versteckte_taskleiste(zweiter), std::nullopt);
  platform::SimulatedDesktopScope ohne(nullptr);
  EXPECT_FALSE(win_chrome::taskleiste_versteckt_sich());
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
