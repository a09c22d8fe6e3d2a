#include "platform/sim/chrome.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/native_dispatch.h"
#include "platform/sim/desktop.h"

namespace quorvel::platform::sim {
namespace {

constexpr Hwnd OWN = 0x1'0000'0042;  // beyond 32 bits, as a toolkit may hand out

// Our window at (100, 100, 900, 700); every message it gets is written down,
// and a test may answer or change it.
class SimChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chrome.adopt_window(OWN, {100, 100, 900, 700}, 0x86000000 | WS_MAXIMIZEBOX);
    set_native_dispatcher([this](MSG& m, std::intptr_t* result) {
      seen.push_back(m.message);
      return answer && answer(m, result);
    });
  }
  void TearDown() override { set_native_dispatcher({}); }

  Desktop desk;
  SimChrome& chrome = *desk.chrome();
  std::vector<std::uint32_t> seen;
  std::function<bool(MSG&, std::intptr_t*)> answer;
};

TEST_F(SimChromeTest, StyleWordsKeepTheirWidthAndTellWhyAWriteFailed) {
  EXPECT_EQ(chrome.get_window_long_ptr(OWN, GWL_STYLE).value, static_cast<std::int32_t>(0x86010000));
  // The window's procedure may change the proposal before it applies.
  answer = [](MSG& m, std::intptr_t*) {
    if (m.message == WM_STYLECHANGING) reinterpret_cast<STYLESTRUCT*>(m.lParam)->styleNew |= 0x40000;
    return false;
  };
  const auto old = chrome.set_window_long_ptr(OWN, GWL_STYLE, static_cast<std::int32_t>(0x96000000));
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(old.value, static_cast<std::int32_t>(0x86010000));
  EXPECT_EQ(chrome.style_of(OWN), 0x96040000u);
  EXPECT_EQ(seen, std::vector<std::uint32_t>{WM_STYLECHANGING});
  // Another program's window, and a window that is gone.
  const Hwnd other = desk.add_window({.style = 0x14000000});
  EXPECT_EQ(chrome.set_window_long_ptr(other, GWL_STYLE, 1).last_error, ERROR_ACCESS_DENIED);
  desk.close_window(OWN);
  const auto gone = chrome.set_window_long_ptr(OWN, GWL_STYLE, 1);
  EXPECT_EQ(gone.value, 0);
  EXPECT_EQ(gone.last_error, ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(SimChromeTest, MaximiseAsksTheWindowForItsSizeAndThePlacementRemembersTheWayBack) {
  answer = [](MSG& m, std::intptr_t*) {
    if (m.message == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(m.lParam)->ptMaxSize.y -= 1;
    return false;
  };
  ASSERT_TRUE(chrome.show_window(OWN, SW_MAXIMIZE).ok());
  EXPECT_TRUE(chrome.is_zoomed(OWN).value);
  const RECT r = chrome.get_window_rect(OWN).value;
  EXPECT_EQ(r.bottom, 1039) << "the work area less what the window asked";
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_GETMINMAXINFO, WM_WINDOWPOSCHANGING, WM_SIZE, WM_MOVE}));
  WINDOWPLACEMENT p{};
  EXPECT_FALSE(chrome.get_window_placement(OWN, p).ok()) << "the length must be set";
  p.length = sizeof(p);
  ASSERT_TRUE(chrome.get_window_placement(OWN, p).ok());
  EXPECT_EQ(p.showCmd, 3u);
  EXPECT_EQ(p.rcNormalPosition.left, 100);
  chrome.show_window(OWN, SW_MINIMIZE);
  EXPECT_FALSE(chrome.is_zoomed(OWN).value);
  chrome.show_window(OWN, SW_RESTORE);
  EXPECT_TRUE(chrome.is_zoomed(OWN).value) << "back to where it was minimised from";
  p.showCmd = SW_SHOWNORMAL;
  ASSERT_TRUE(chrome.set_window_placement(OWN, p).ok());
  EXPECT_FALSE(chrome.is_zoomed(OWN).value);
  EXPECT_EQ(chrome.get_window_rect(OWN).value.right, 900);
  // Without a maximise box nothing happens.
  chrome.adopt_window(OWN, {100, 100, 900, 700}, 0x86000000);
  chrome.show_window(OWN, SW_MAXIMIZE);
  EXPECT_FALSE(chrome.is_zoomed(OWN).value);
}

TEST_F(SimChromeTest, PostedMessagesWaitForEverySentOne) {
  const std::uint32_t nachricht = chrome.register_window_message(u"Nachpruefen").value;
  EXPECT_GE(nachricht, 0xC000u);
  EXPECT_EQ(desk.clipboard()->register_clipboard_format(u"Nachpruefen"), nachricht) << "one table of names";
  answer = [&](MSG& m, std::intptr_t*) {
    if (m.message == WM_SIZE) chrome.post_message(OWN, nachricht, 0, 0);
    return false;
  };
  chrome.set_window_pos(OWN, 0, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_WINDOWPOSCHANGING, WM_SIZE}));
  EXPECT_EQ(chrome.posted(), 1u);
  EXPECT_EQ(chrome.deliver_posted(), 1);
  EXPECT_EQ(seen.back(), nachricht);
  chrome.fail_posts(true);
  EXPECT_FALSE(chrome.post_message(OWN, nachricht, 0, 0).ok());
  chrome.fail_register(true);
  EXPECT_EQ(chrome.register_window_message(u"Anders").value, 0u);
}

TEST_F(SimChromeTest, ShellBarsMonitorsAndDwmAnswerAsAsked) {
  APPBARDATA frage{};
  EXPECT_EQ(chrome.sh_app_bar_message(ABM_GETSTATE, frage).value, 0) << "no size: no answer";
  frage.cbSize = sizeof(frage);
  EXPECT_EQ(chrome.sh_app_bar_message(ABM_GETSTATE, frage).value, 0);
  const Hwnd bar = chrome.add_auto_hide_bar({0, 0, 1920, 1080}, ABE_TOP);
  EXPECT_EQ(chrome.sh_app_bar_message(ABM_GETSTATE, frage).value, static_cast<std::intptr_t>(ABS_AUTOHIDE));
  frage.uEdge = ABE_TOP;
  frage.rc = {0, 0, 1920, 1080};
  EXPECT_EQ(chrome.sh_app_bar_message(ABM_GETAUTOHIDEBAREX, frage).value, static_cast<std::intptr_t>(bar));
  frage.uEdge = ABE_BOTTOM;
  EXPECT_EQ(chrome.sh_app_bar_message(ABM_GETAUTOHIDEBAREX, frage).value, 0);

  std::vector<RECT> schirme;
  ASSERT_TRUE(chrome.enum_display_monitors([&](Handle, const RECT& r) {
    schirme.push_back(r);
    return true;
  }).value);
  EXPECT_EQ(schirme.size(), 1u);
  chrome.fail_monitor_enum(true);
  EXPECT_FALSE(chrome.enum_display_monitors([](Handle, const RECT&) { return true; }).ok());

  EXPECT_EQ(chrome.dwm_set_window_attribute(OWN, DWMWA_WINDOW_CORNER_PREFERENCE, DWMWCP_ROUND).value, 0);
  chrome.dwm_knows_corners(false);
  EXPECT_NE(chrome.dwm_set_window_attribute(OWN, DWMWA_WINDOW_CORNER_PREFERENCE, DWMWCP_DONOTROUND).value, 0);
  EXPECT_EQ(chrome.corner_of(OWN), DWMWCP_ROUND);
}

}  // namespace
}  // namespace quorvel::platform::sim
