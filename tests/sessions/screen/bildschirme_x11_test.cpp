// The monitor list from a real X server of the test's own with two monitors
// announced through RandR.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"
#include "x_session.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

void monitor(Display* d, const char* name, int x, int b, bool haupt) {
  XRRMonitorInfo m{};
  m.name = XInternAtom(d, name, False);
  m.primary = haupt;
  m.x = x;
  m.width = b;
  m.height = 800;
  m.mwidth = b / 4;
  m.mheight = 200;
  XRRSetMonitor(d, DefaultRootWindow(d), &m);
  XSync(d, False);
}

TEST(BildschirmeX11, PrimaryFirstThenLeftToRightWithTheirRectangles) {
  std::string warum;
  const auto session = testing::XSession::start(false, warum);
  QUORVEL_SKIP_WITHOUT_X(session, warum);
  Display* d = XOpenDisplay(session->display().c_str());
  ASSERT_TRUE(d);
  // Announced right, then left, the primary in the middle.
  monitor(d, "RECHTS", 900, 380, false);
  monitor(d, "LINKS", 0, 400, false);
  monitor(d, "MITTE", 400, 500, true);
  const auto liste = bildschirme(true, session->display());
  std::vector<Bildschirm> unsere;
  std::copy_if(liste.begin(), liste.end(), std::back_inserter(unsere), [](const Bildschirm& b) {
    return b.name == "LINKS" || b.name == "MITTE" || b.name == "RECHTS";
  });
  ASSERT_EQ(unsere.size(), 3u);
  EXPECT_EQ(unsere[0], (Bildschirm{1, "MITTE", 400, 0, 500, 800, true}));
  EXPECT_EQ(unsere[1].name, "LINKS");
  EXPECT_EQ(unsere[1].breite, 400);
  EXPECT_EQ(unsere[2].name, "RECHTS");
  EXPECT_EQ(unsere[2].x, 900);
  EXPECT_FALSE(unsere[2].haupt);
  XCloseDisplay(d);
  EXPECT_TRUE(bildschirme(false, ":65000").empty());
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
