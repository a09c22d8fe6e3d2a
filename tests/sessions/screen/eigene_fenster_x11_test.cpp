// The preview's cover probe on a real X server of the test's own, the test
// playing the window manager: our window sits in a frame, a foreign one may
// lie over it.
#include <gtest/gtest.h>

#include "platform/x11/x11_gui.h"
#include "platform/x11/x11_windows.h"
#include "sessions/screen/vorschau_qt/eigene_fenster.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <vector>

#include "x_session.h"

namespace quorvel::bildschirm_vorschau {
namespace {

void setzen(Display* d, Window w, const char* name, Atom typ, std::vector<long> werte) {
  XChangeProperty(d, w, XInternAtom(d, name, False), typ, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(werte.data()), static_cast<int>(werte.size()));
}

TEST(EigeneFensterX11, AForeignWindowOverAllNinePointsHidesThePreviewAndOurFrameCountsAsOurs) {
  std::string warum;
  const auto session = testing::XSession::start(false, warum);
  QUORVEL_SKIP_WITHOUT_X(session, warum);
  Display* d = XOpenDisplay(session->display().c_str());
  ASSERT_TRUE(d);
  const Window root = DefaultRootWindow(d);
  // Our client window at (110, 130) inside a frame at (100, 100).
  const Window rahmen = XCreateSimpleWindow(d, root, 100, 100, 820, 640, 0, 0, 0x202020);
  const Window unser = XCreateSimpleWindow(d, rahmen, 10, 30, 800, 600, 0, 0, 0x3060C0);
  setzen(d, unser, "WM_STATE", XInternAtom(d, "WM_STATE", False), {1, 0});
  setzen(d, unser, "_NET_WM_PID", XA_CARDINAL, {static_cast<long>(getpid())});
  XMapWindow(d, unser);
  XMapWindow(d, rahmen);
  // A foreign program's window over the element's nine sample points,
  // which lie at x 270, 410, 550 and y 225, 330, 435 on the desktop.
  const Window fremd = XCreateSimpleWindow(d, root, 260, 215, 300, 230, 0, 0, 0xFFFFFF);
  setzen(d, fremd, "_NET_WM_PID", XA_CARDINAL, {static_cast<long>(getpid()) + 1});
  XMapRaised(d, fremd);
  XSync(d, False);

  const auto gui = platform::x11::X11Gui::open(session->display());
  const auto fenster = platform::x11::X11Windows::open(session->display());
  ASSERT_TRUE(gui && fenster);
  EXPECT_TRUE(vorschau_verdeckt(unser, 100, 50, 400, 300, 1, gui.get(), fenster.get()));
  // The frame's edge leads to the client in it, which is ours.
  EXPECT_TRUE(zeigt_eigenes_fenster({{105, 105}}, gui.get(), fenster.get()));
  EXPECT_FALSE(zeigt_eigenes_fenster({{300, 300}, {5000, 5000}}, gui.get(), fenster.get()));

  // One point (550, 435) comes free.
  XResizeWindow(d, fremd, 280, 230);
  XSync(d, False);
  EXPECT_FALSE(vorschau_verdeckt(unser, 100, 50, 400, 300, 1, gui.get(), fenster.get()));
  XUnmapWindow(d, fremd);
  XMoveResizeWindow(d, fremd, 260, 215, 300, 230);
  XSync(d, False);
  EXPECT_FALSE(vorschau_verdeckt(unser, 100, 50, 400, 300, 1, gui.get(), fenster.get()));
  XCloseDisplay(d);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
