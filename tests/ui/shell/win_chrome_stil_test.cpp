#include <gtest/gtest.h>

#include <QWindow>

#include "chrome_desktop.h"
#include "gui_app.h"

namespace quorvel::ui_qml::testfakes {
namespace {

using win_chrome::PFLICHT_STILE;

// A LONG_PTR as GetWindowLongPtrW gives a 32-bit style word.
constexpr std::intptr_t lang(std::uint32_t wort) { return static_cast<std::int32_t>(wort); }

TEST(WinChromeStile, MissingAndAddedBitsAsSignedPointerWideWords) {
  struct Fall {
    std::uint32_t stil, fehlt;
  };
  for (const Fall& f : {Fall{0x86000000, 0xCF0000}, Fall{0x94CF0000, 0}, Fall{0, 0xCF0000},
                        Fall{0x800000, 0x4F0000}}) {  // only the border half of WS_CAPTION
    EXPECT_EQ(win_chrome::stile_fehlen(lang(f.stil)), f.fehlt) << std::hex << f.stil;
    const std::intptr_t ergaenzt = win_chrome::stil_ergaenzung(lang(f.stil));
    EXPECT_EQ(static_cast<std::uint32_t>(ergaenzt), f.stil | 0xCF0000);
    EXPECT_EQ(ergaenzt < 0, (f.stil & 0x80000000) != 0) << "the popup bit survives";
  }
}

class WinChromeStilTest : public ::testing::Test {
 protected:
  std::size_t geschrieben() const { return desktop.desktop->trace().count("style"); }
  bool app = (testing::gui_app(), true);  // before any window
  ChromeDesktop desktop;
  QWindow fenster;
};

TEST_F(WinChromeStilTest, RepairAddsTheSetOnceAndRecomputesTheFrame) {
  const auto h = desktop.adopt(fenster);
  EXPECT_TRUE(win_chrome::stile_pruefen(h));
  EXPECT_EQ(desktop.chrome.style_of(h), 0x86CF0000u);
  EXPECT_EQ(desktop.desktop->trace().count("window"), 1u) << "one SetWindowPos for the frame";
  // Everything there: no write, no frame change, but the bits are present.
  EXPECT_FALSE(win_chrome::stile_pruefen(h));
  EXPECT_TRUE(win_chrome::stil_ergaenzen(h, PFLICHT_STILE));
  EXPECT_EQ(geschrieben(), 1u);
  EXPECT_EQ(desktop.desktop->trace().count("window"), 1u);
}

TEST_F(WinChromeStilTest, AWindowThatCannotBeWrittenOrIsGoneStaysAsItWas) {
  // Windows refuses style writes into another process's windows.
  const auto fremd = desktop.desktop->add_window({.style = 0x14000000});
  EXPECT_FALSE(win_chrome::stil_ergaenzen(fremd, PFLICHT_STILE));
  EXPECT_FALSE(win_chrome::stile_pruefen(fremd));
  EXPECT_EQ(desktop.chrome.style_of(fremd), 0x14000000u);
  const auto h = desktop.adopt(fenster);
  desktop.desktop->close_window(h);
  EXPECT_FALSE(win_chrome::stile_pruefen(h));
  EXPECT_FALSE(win_chrome::stil_ergaenzen(h, PFLICHT_STILE));
  // A style that reads 0 is no window to write into.
  desktop.adopt(fenster, {0, 0, 10, 10}, 0);
  EXPECT_FALSE(win_chrome::stil_ergaenzen(h, PFLICHT_STILE));
  EXPECT_EQ(geschrieben(), 0u);
}

TEST_F(WinChromeStilTest, WindowsOwnsTheStateAndNeedsTheMaximiseBox) {
  const auto h = desktop.adopt(fenster);
  // Without the set SW_MAXIMIZE is issued and does nothing.
  EXPECT_TRUE(win_chrome::maximieren(h));
  EXPECT_FALSE(win_chrome::ist_maximiert(h));
  ASSERT_TRUE(win_chrome::stil_ergaenzen(h, PFLICHT_STILE));
  EXPECT_TRUE(win_chrome::minimieren(h));
  EXPECT_TRUE(win_chrome::ist_minimiert(h));
  EXPECT_FALSE(win_chrome::ist_maximiert(h));
  // Maximising a minimised window goes straight to maximised.
  EXPECT_TRUE(win_chrome::maximieren(h));
  EXPECT_TRUE(win_chrome::ist_maximiert(h));
  EXPECT_FALSE(win_chrome::ist_minimiert(h));
  EXPECT_EQ(desktop.rect(h).bottom, 1040) << "the work area";
  EXPECT_TRUE(win_chrome::wiederherstellen(h));
  EXPECT_FALSE(win_chrome::ist_maximiert(h));
  EXPECT_EQ(desktop.rect(h).left, 100);
}

TEST_F(WinChromeStilTest, NoWindowNoHandleOrNoWindowSystemGiveFalse) {
  QWindow erfunden;  // a handle the offscreen platform made up
  const auto h = desktop.adopt(fenster, {0, 0, 100, 100}, 0x86000000 | PFLICHT_STILE);
  EXPECT_FALSE(win_chrome::ist_fenster(static_cast<win_chrome::Hwnd>(erfunden.winId())));
  EXPECT_TRUE(win_chrome::ist_fenster(h));
  ASSERT_TRUE(win_chrome::maximieren(h));
  using Op = bool (*)(win_chrome::Hwnd) noexcept;
  for (Op op : {Op{&win_chrome::ist_fenster}, Op{&win_chrome::ist_maximiert}, Op{&win_chrome::ist_minimiert},
                Op{&win_chrome::minimieren}, Op{&win_chrome::maximieren}, Op{&win_chrome::wiederherstellen},
                Op{&win_chrome::stile_pruefen}}) {
    EXPECT_FALSE(op(0));
    platform::SimulatedDesktopScope ohne(nullptr);
    EXPECT_FALSE(op(h));
  }
  EXPECT_FALSE(win_chrome::stil_ergaenzen(0, PFLICHT_STILE));
  EXPECT_TRUE(win_chrome::ist_maximiert(h)) << "nothing was done to it";
}

TEST_F(WinChromeStilTest, AHandleBeyondThirtyTwoBitsReachesWindowsWhole) {
  const win_chrome::Hwnd breit = 0x1'2345'6780;
  desktop.chrome.adopt_window(breit, {0, 0, 800, 600}, 0x86000000);
  EXPECT_TRUE(win_chrome::ist_fenster(breit));
  EXPECT_FALSE(win_chrome::ist_fenster(breit & 0xFFFFFFFF));
  ASSERT_TRUE(win_chrome::stile_pruefen(breit));
  EXPECT_EQ(desktop.chrome.style_of(breit), 0x86CF0000u);
  EXPECT_TRUE(win_chrome::maximieren(breit));
  EXPECT_TRUE(win_chrome::ist_maximiert(breit));
}

}  // namespace
}  // namespace quorvel::ui_qml::testfakes
