// The screen picture on a real X server of the test's own: two monitors
// set through RandR, windows painted in known colours, the pointer moved.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <array>

#include "platform/x11/x11_bildschirm.h"
#include "x_session.h"

namespace quorvel::platform::x11 {
namespace {

using testing::wait_until;
using testing::XSession;

class X11BildschirmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    session_ = XSession::start(false, warum);
    QUORVEL_SKIP_WITHOUT_X(session_, warum);
    d_ = XOpenDisplay(session_->display().c_str());
    ASSERT_TRUE(d_);
    XSetIOErrorExitHandler(d_, [](Display*, void*) {}, nullptr);
    zugang_ = Bildschirmzugang::open(session_->display());
    ASSERT_TRUE(zugang_);
  }
  void TearDown() override {
    zugang_.reset();
    if (d_) XCloseDisplay(d_);
    session_.reset();
  }

  void monitor(const char* name, int x, int y, int b, int h, bool haupt) {
    XRRMonitorInfo m{};
    m.name = XInternAtom(d_, name, False);
    m.primary = haupt;
    m.automatic = False;
    m.x = x;
    m.y = y;
    m.width = b;
    m.height = h;
    m.mwidth = b / 4;
    m.mheight = h / 4;
    m.noutput = 0;
    XRRSetMonitor(d_, DefaultRootWindow(d_), &m);
    XSync(d_, False);
  }

  Window fenster(int x, int y, int b, int h, unsigned long farbe) {
    const Window w = XCreateSimpleWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(b),
                                         static_cast<unsigned>(h), 0, 0, farbe);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d_, w, CWOverrideRedirect, &a);
    XMapRaised(d_, w);
    XSync(d_, False);
    return w;
  }

  std::unique_ptr<XSession> session_;
  Display* d_ = nullptr;
  std::unique_ptr<Bildschirmzugang> zugang_;
};

const Monitor* finde(const std::vector<Monitor>& liste, const std::string& name) {
  const auto it = std::find_if(liste.begin(), liste.end(), [&](const Monitor& m) { return m.name == name; });
  return it == liste.end() ? nullptr : &*it;
}

// The pixel at (x, y) of a BGRA picture as 0xAARRGGBB.
std::uint32_t pixel(const std::vector<std::uint8_t>& bild, int breite, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(breite) + static_cast<std::size_t>(x)) * 4;
  return static_cast<std::uint32_t>(bild[i + 3]) << 24 | static_cast<std::uint32_t>(bild[i + 2]) << 16 |
         static_cast<std::uint32_t>(bild[i + 1]) << 8 | bild[i];
}

TEST_F(X11BildschirmTest, ListsTheTwoMonitorsWithNamesRectanglesAndPrimary) {
  monitor("LINKS", 0, 0, 640, 800, true);
  monitor("RECHTS", 640, 0, 640, 800, false);
  const auto liste = zugang_->monitore();
  const Monitor* links = finde(liste, "LINKS");
  const Monitor* rechts = finde(liste, "RECHTS");
  ASSERT_TRUE(links && rechts) << liste.size();
  using Vier = std::array<int, 4>;
  EXPECT_EQ((Vier{links->x, links->y, links->breite, links->hoehe}), (Vier{0, 0, 640, 800}));
  EXPECT_EQ((Vier{rechts->x, rechts->y, rechts->breite, rechts->hoehe}), (Vier{640, 0, 640, 800}));
  EXPECT_TRUE(links->haupt);
  EXPECT_FALSE(rechts->haupt);
  EXPECT_EQ(links->drehung, 0);
}

TEST_F(X11BildschirmTest, GrabOfEachMonitorShowsItsPaintedColoursOpaque) {
  fenster(0, 0, 640, 800, 0xC01020);
  fenster(640, 0, 640, 800, 0x20A040);
  fenster(700, 100, 100, 100, 0x0000FF);  // a window of ours on the right monitor
  const int zb = 320, zh = 400;
  std::vector<std::uint8_t> links(static_cast<std::size_t>(zb) * zh * 4);
  std::vector<std::uint8_t> rechts(links.size());
  ASSERT_TRUE(wait_until([&] {
    return zugang_->hole(0, 0, 640, 800, zb, zh, links) && zugang_->hole(640, 0, 640, 800, zb, zh, rechts) &&
           pixel(links, zb, 10, 10) == 0xFFC01020 && pixel(rechts, zb, 300, 390) == 0xFF20A040 &&
           pixel(rechts, zb, 50, 75) == 0xFF0000FF;
  }));
  // The right monitor's picture starts at its own left edge: the blue window
  // at desktop (700..800, 100..200) is image (30..80, 50..100) at half size.
  EXPECT_EQ(pixel(rechts, zb, 29, 75), 0xFF20A040u);
  EXPECT_EQ(pixel(rechts, zb, 30, 75), 0xFF0000FFu);
  EXPECT_EQ(pixel(rechts, zb, 80, 75), 0xFF20A040u);
  // Same size: copied without scaling.
  std::vector<std::uint8_t> ganz(100u * 100u * 4u);
  ASSERT_TRUE(zugang_->hole(700, 100, 100, 100, 100, 100, ganz));
  for (int y : {0, 99}) {
    for (int x : {0, 99}) EXPECT_EQ(pixel(ganz, 100, x, y), 0xFF0000FFu);
  }
}

TEST_F(X11BildschirmTest, RefusesRectanglesOutsideTheRootAndWrongBufferSizes) {
  std::vector<std::uint8_t> puffer(64u * 64u * 4u);
  EXPECT_FALSE(zugang_->hole(1260, 0, 64, 64, 64, 64, puffer));
  EXPECT_FALSE(zugang_->hole(-1, 0, 64, 64, 64, 64, puffer));
  EXPECT_FALSE(zugang_->hole(0, 0, 0, 64, 64, 64, puffer));
  EXPECT_FALSE(zugang_->hole(0, 0, 64, 64, 65, 64, puffer));
  EXPECT_TRUE(zugang_->hole(0, 0, 64, 64, 64, 64, puffer));
}

TEST_F(X11BildschirmTest, PointerPositionAndShapeIdentityReadBack) {
  XWarpPointer(d_, None, DefaultRootWindow(d_), 0, 0, 0, 0, 700, 300);
  XSync(d_, False);
  ASSERT_TRUE(wait_until([&] {
    const auto z = zugang_->zeiger();
    return z && z->x == 700 && z->y == 300;
  }));
  const auto vorher = zugang_->zeiger();
  ASSERT_TRUE(vorher);
  EXPECT_EQ(zugang_->zeiger()->serial, vorher->serial);
  EXPECT_EQ(vorher->bgra.size(), static_cast<std::size_t>(vorher->breite) * vorher->hoehe * 4);

  const Cursor hand = XCreateFontCursor(d_, XC_hand2);
  XDefineCursor(d_, DefaultRootWindow(d_), hand);
  XSync(d_, False);
  ASSERT_TRUE(wait_until([&] {
    const auto z = zugang_->zeiger();
    return z && z->serial != vorher->serial;
  }));
  const auto nachher = zugang_->zeiger();
  EXPECT_GT(nachher->breite, 0);
  EXPECT_TRUE(std::any_of(nachher->bgra.begin(), nachher->bgra.end(), [](std::uint8_t b) { return b != 0; }));
  XFreeCursor(d_, hand);
}

}  // namespace
}  // namespace quorvel::platform::x11
