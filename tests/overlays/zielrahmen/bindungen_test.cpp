#include "overlays/zielrahmen/bindungen.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "overlays/zielrahmen/konstanten.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"

namespace quorvel::zielrahmen {
namespace {

using namespace intern;

class ZielrahmenBindungen : public ::testing::Test {
 protected:
  void TearDown() override { setze_protokoll_haken(nullptr); }
};

TEST_F(ZielrahmenBindungen, OneBindingForAllThreadsThatFailsSoftlyOnceTheDesktopIsGone) {
  const User32* first = nullptr;
  {
    platform::SimulatedDesktopScope scope(std::make_shared<platform::sim::Desktop>());
    std::vector<const User32*> seen(4);
    std::vector<std::thread> threads;
    for (auto& s : seen) threads.emplace_back([&s] { s = &user32(); });
    for (auto& t : threads) t.join();
    for (const User32* s : seen) EXPECT_EQ(s, seen[0]);
    first = seen[0];
  }
  platform::SimulatedDesktopScope none(nullptr);
  EXPECT_EQ(&user32(), first);
  EXPECT_EQ(user32().MonitorFromWindow(0x10000, platform::MONITOR_DEFAULTTONEAREST), 0u);
  EXPECT_EQ(user32().CreateWindowExW(0, u"Rahmen", u"", 0, 0, 0, 9, 9, 0, 0, 1, nullptr), 0u);
}

TEST_F(ZielrahmenBindungen, DefaultProcedureClassMakesTheFrameWindowOnce) {
  auto desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope(desk);
  const std::u16string name = u"QuorvelZielrahmenDauer_7";
  const WNDCLASS wc = wndclass_defproc(name, hinstanz());
  EXPECT_EQ(wc.lpfnWndProc, platform::sim::DEF_WINDOW_PROC);
  EXPECT_EQ(wc.hInstance, platform::sim::MODULE);
  EXPECT_EQ(wc.lpszClassName, name.c_str());
  EXPECT_EQ(wc.style | wc.cbClsExtra | wc.cbWndExtra, 0u);
  EXPECT_EQ(wc.hIcon | wc.hCursor | wc.hbrBackground, 0u);
  EXPECT_EQ(wc.lpszMenuName, nullptr);

  const User32& u = user32();
  ASSERT_NE(u.RegisterClassW(&wc), 0);
  EXPECT_EQ(u.RegisterClassW(&wc), 0);  // still registered
  const Hwnd w = u.CreateWindowExW(EX_STIL, name.c_str(), u"", platform::WS_POPUP, 1, 2, 3, 4, 0,
                                   0, wc.hInstance, nullptr);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(desk->gui()->get_ex_style(w).value, EX_STIL);
  EXPECT_FALSE(u.UnregisterClassW(name.c_str(), wc.hInstance));
  EXPECT_TRUE(u.DestroyWindow(w));
  EXPECT_TRUE(u.UnregisterClassW(name.c_str(), wc.hInstance));
}

TEST_F(ZielrahmenBindungen, RecordsAreCheckedLikeWindowsChecksThem) {
  platform::SimulatedDesktopScope scope(std::make_shared<platform::sim::Desktop>());
  MONITORINFO info{};
  const Handle monitor = 0x7000;  // the desktop's primary monitor
  EXPECT_FALSE(user32().GetMonitorInfoW(monitor, &info));
  info.cbSize = sizeof info;
  ASSERT_TRUE(user32().GetMonitorInfoW(monitor, &info));
  EXPECT_EQ(info.rcWork.bottom, 1040);

  BITMAPINFOHEADER header{};
  header.biWidth = 256;
  header.biHeight = -128;
  header.biPlanes = 1;
  header.biBitCount = 32;
  void* bits = &info;
  EXPECT_EQ(gdi32().CreateDIBSection(0, &header, 0, &bits, 0, 0), 0u);
  EXPECT_EQ(bits, nullptr);
  header.biSize = sizeof header;
  const Handle bitmap = gdi32().CreateDIBSection(0, &header, 0, &bits, 0, 0);
  EXPECT_NE(bitmap, 0u);
  EXPECT_NE(bits, nullptr);
  EXPECT_TRUE(gdi32().DeleteObject(bitmap));
}

TEST_F(ZielrahmenBindungen, LogGoesToTheHookAndNeverRaises) {
  log("verloren");  // no hook: dropped
  std::vector<std::string> lines;
  setze_protokoll_haken([&](const std::string& z) { lines.push_back(z); });
  log("kein brauchbares Zielrechteck");
  EXPECT_EQ(lines, std::vector<std::string>{"zielrahmen: kein brauchbares Zielrechteck"});
  setze_protokoll_haken([](const std::string&) { throw std::runtime_error("disk full"); });
  EXPECT_NO_THROW(log("x"));
}

}  // namespace
}  // namespace quorvel::zielrahmen
