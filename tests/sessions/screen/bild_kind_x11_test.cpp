// A real recorder child filming a real X server of the test's own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_kind/bild_kind.h"
#include "medien_hilfe.h"
#include "x_session.h"

namespace quorvel::bild_kind {
namespace {

using bild_aufnahme_daza::testhilfe::MedienTest;
using BildKindX11 = MedienTest;

TEST_F(BildKindX11, AWindowChangingColourIsRecordedIntoAFragmentedFile) {
  std::string warum;
  const auto session = testing::XSession::start(false, warum);
  QUORVEL_SKIP_WITHOUT_X(session, warum);
  unsetenv("QUORVEL_BILD_KIND_DAZA");
  Display* d = XOpenDisplay(session->display().c_str());
  ASSERT_TRUE(d);
  const int b = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(b),
                                       static_cast<unsigned>(h), 0, 0, 0x101010);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
  XMapRaised(d, w);
  XSync(d, False);

  KindEinstellungen e;
  e.kind_argv = {QUORVEL_BILD_KIND_PROGRAMM, "--bild-kind"};
  e.hoechst_hoehe = 480;
  BildKind k(datei("bild.mp4"), e);
  k.start();
  for (int i = 0; i < 12; ++i) {
    XSetWindowBackground(d, w, i % 2 ? 0xF0F0F0 : 0x101010);
    XClearWindow(d, w);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  const auto z = k.stop();
  XCloseDisplay(d);
  EXPECT_EQ(z["zustand"], "beendet") << z.dump();
  EXPECT_EQ(z["fragmentiert"], true);

  const auto p = bild_aufnahme_daza::pruefe_datei(datei("bild.mp4"));
  EXPECT_TRUE(p.h264);
  EXPECT_EQ(p.hoehe, std::min(h & ~1, 480));
  EXPECT_GE(p.bilder, 10);
  int hell = 0, dunkel = 255;
  for (int i = 0; i < p.bilder; i += std::max(1, p.bilder / 12)) {
    const auto luma = bild_aufnahme_daza::lies_helligkeit(datei("bild.mp4"), i);
    // Off the middle, where the server's pointer stands painted in.
    const int mitte = luma.bytes[static_cast<std::size_t>(luma.hoehe / 4) * luma.schritt + luma.breite / 4];
    hell = std::max(hell, mitte);
    dunkel = std::min(dunkel, mitte);
  }
  EXPECT_GT(hell - dunkel, 100) << hell << " " << dunkel;
}

}  // namespace
}  // namespace quorvel::bild_kind
