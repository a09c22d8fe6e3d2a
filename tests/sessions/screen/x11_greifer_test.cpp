// The preview's grab from a real X server of the test's own: two monitors,
// windows painted in known colours, one of them ours and covered.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "sessions/screen/bildschirm_vorschau/x11_greifer.h"
#include "x_session.h"

namespace quorvel::bildschirm_vorschau {
namespace {

std::uint32_t farbe_bei(const Bild& bild, int x, int y) {
  const auto zeile = static_cast<std::size_t>(y) * static_cast<std::size_t>(bild.breite);
  const auto i = (zeile + static_cast<std::size_t>(x)) * 4;
  return static_cast<std::uint32_t>(bild.bgra[i + 3]) << 24 | static_cast<std::uint32_t>(bild.bgra[i + 2]) << 16 |
         static_cast<std::uint32_t>(bild.bgra[i + 1]) << 8 | bild.bgra[i];
}

Window fenster(Display* d, int x, int y, int b, int h, unsigned long farbe) {
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(b),
                                       static_cast<unsigned>(h), 0, 0, farbe);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

TEST(X11Greifer, EachMonitorShowsItsColoursWithOurWindowCovered) {
  std::string warum;
  const auto session = testing::XSession::start(false, warum);
  QUORVEL_SKIP_WITHOUT_X(session, warum);
  Display* d = XOpenDisplay(session->display().c_str());
  ASSERT_TRUE(d);
  fenster(d, 0, 0, 640, 800, 0xC01020);
  fenster(d, 640, 0, 640, 800, 0x20A040);
  fenster(d, 700, 100, 100, 100, 0x0000FF);  // ours
  auto greifer = X11Greifer::open(session->display());
  ASSERT_TRUE(greifer);
  const bild_aufnahme_daza::Bildschirm links{1, "LINKS", 0, 0, 640, 800, true};
  const bild_aufnahme_daza::Bildschirm rechts{2, "RECHTS", 640, 0, 640, 800, false};
  const std::vector<Rechteck> eigene = {{700, 100, 800, 200}};
  std::optional<Bild> l, r;
  ASSERT_TRUE(testing::wait_until([&] {
    l = greifer->hole(links, eigene, 0x0D0807);
    r = greifer->hole(rechts, eigene, 0x0D0807);
    return l && r && farbe_bei(*l, 10, 10) == 0xFFC01020 && farbe_bei(*r, 600, 790) == 0xFF20A040;
  }));
  // Narrower than the grab limit: taken at full size.
  EXPECT_EQ(r->breite, 640);
  EXPECT_EQ(r->hoehe, 800);
  // Our window (60..160, 100..200 of the right monitor) grown by one point
  // is covered, nothing of its blue shows, and the rest is untouched.
  for (const auto& [x, y] : {std::pair{59, 99}, std::pair{110, 150}, std::pair{160, 200}}) {
    EXPECT_EQ(farbe_bei(*r, x, y), 0xFF07080Du) << x << "," << y;
  }
  EXPECT_EQ(farbe_bei(*r, 57, 150), 0xFF20A040u);
  EXPECT_EQ(farbe_bei(*r, 162, 150), 0xFF20A040u);
  EXPECT_EQ(farbe_bei(*l, 630, 150), 0xFFC01020u);
  // A monitor off the desktop gives no picture.
  EXPECT_FALSE(greifer->hole({3, "WEG", 2000, 0, 640, 800, false}, eigene, 0));
  XCloseDisplay(d);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
