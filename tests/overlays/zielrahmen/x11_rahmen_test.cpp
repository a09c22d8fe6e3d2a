// The lasting frame on a real X server of the test's own, around a window
// of the test's own; the test plays the window manager where one is needed.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "core/config_appdata.h"
#include "data_folders.h"
#include "overlays/zielrahmen/dauer.h"
#include "overlays/zielrahmen/geometrie.h"
#include "overlays/zielrahmen/ziel.h"
#include "overlays/zielrahmen/zustand.h"
#include "platform/backend.h"
#include "platform/x11/x11_desktop.h"
#include "x_session.h"

namespace quorvel::zielrahmen {
namespace {

using testing::wait_until;
using testing::XSession;

// left, right, top, bottom: what a window manager's frame adds.
constexpr long RAHMEN[4] = {4, 6, 24, 4};

struct Stueck {
  Window fenster;
  Rechteck lage;
  int tiefe;
};

class X11Rahmen : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::string warum;
    session_ = XSession::start(false, warum);
    QUORVEL_SKIP_WITHOUT_X(session_, warum);
    d_ = XOpenDisplay(session_->display().c_str());
    ASSERT_TRUE(d_);
    XSetIOErrorExitHandler(d_, [](Display*, void*) {}, nullptr);
    config::config_path_neu_bestimmen();
    std::ofstream(config::CONFIG_PATH(), std::ios::binary) << "{}";
    intern::setze_anzeige_tor(true);
    setze_zielpruefung({.fenster_minimiert = [](Hwnd h) { return platform::window_api()->is_iconic(h).value; },
                        .ist_eigenes_fenster = {},
                        .eigenes_eingabefeld_fokussiert = {}});
  }

  void TearDown() override {
    if (session_) {
      EXPECT_TRUE(beenden(std::chrono::seconds(60)));
      intern::modul().dauer_stop_event = false;
      platform::x11::remove_desktop();
    }
    intern::setze_anzeige_tor(std::nullopt);
    setze_zielpruefung({});
    if (d_) XCloseDisplay(d_);
    session_.reset();
    DataFolderTest::TearDown();
  }

  // The target: a plain window that counts the clicks it gets, with the
  // frame a window manager would announce for it.
  Window ziel_zeigen(int x, int y, int w, int h) {
    const Window z = XCreateSimpleWindow(d_, DefaultRootWindow(d_), x, y, w, h, 0, 0, 0xFFFFFF);
    XChangeProperty(d_, z, XInternAtom(d_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(RAHMEN), 4);
    XSelectInput(d_, z, ButtonPressMask);
    XMapRaised(d_, z);
    XSync(d_, False);
    return z;
  }

  // The overlay the frame puts around a client area at (x, y) of w x h.
  Rechteck erwartet(int x, int y, int w, int h) {
    const Rechteck aussen{x - int(RAHMEN[0]), y - int(RAHMEN[2]), w + int(RAHMEN[0] + RAHMEN[1]),
                          h + int(RAHMEN[2] + RAHMEN[3])};
    const Rechteck schirm{0, 0, DisplayWidth(d_, 0), DisplayHeight(d_, 0)};
    return glow_geometrie(aussen, schirm).overlay;
  }

  // The frame's windows the server shows, bottom first, and where the
  // target stands among all of the root's windows.
  std::vector<Stueck> stuecke(Window ziel, std::optional<std::size_t>* ziel_platz = nullptr,
                              std::vector<std::size_t>* plaetze = nullptr) {
    std::vector<Stueck> raus;
    Window root = 0, parent = 0, *kinder = nullptr;
    unsigned int n = 0;
    XSync(d_, False);
    if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &kinder, &n)) return raus;
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a{};
      if (kinder[i] == ziel && ziel_platz) *ziel_platz = i;
      if (!XGetWindowAttributes(d_, kinder[i], &a) || !a.override_redirect || a.map_state != IsViewable) continue;
      raus.push_back({kinder[i], {a.x, a.y, a.width, a.height}, a.depth});
      if (plaetze) plaetze->push_back(i);
    }
    if (kinder) XFree(kinder);
    return raus;
  }

  std::optional<Rechteck> umriss(Window ziel) {
    const auto s = stuecke(ziel);
    if (s.empty()) return std::nullopt;
    int x0 = s[0].lage.x, y0 = s[0].lage.y, x1 = x0 + s[0].lage.w, y1 = y0 + s[0].lage.h;
    for (const auto& t : s) {
      x0 = std::min(x0, t.lage.x), y0 = std::min(y0, t.lage.y);
      x1 = std::max(x1, t.lage.x + t.lage.w), y1 = std::max(y1, t.lage.y + t.lage.h);
    }
    return Rechteck{x0, y0, x1 - x0, y1 - y0};
  }

  bool steht_um(Window ziel, const Rechteck& soll) {
    const auto u = umriss(ziel);
    return u && *u == soll;
  }

  bool oben(Window ziel) {
    std::optional<std::size_t> platz;
    std::vector<std::size_t> plaetze;
    stuecke(ziel, &platz, &plaetze);
    return platz && !plaetze.empty() && std::all_of(plaetze.begin(), plaetze.end(), [&](auto p) { return p > *platz; });
  }

  // The screen's pixels along a column, from y0 for n rows.
  std::vector<unsigned long> spalte(int x, int y0, int n) {
    std::vector<unsigned long> raus;
    XImage* bild = XGetImage(d_, DefaultRootWindow(d_), x, y0, 1, static_cast<unsigned>(n), AllPlanes, ZPixmap);
    if (!bild) return raus;
    for (int y = 0; y < n; ++y) raus.push_back(XGetPixel(bild, 0, y) & 0xFFFFFF);
    XDestroyImage(bild);
    return raus;
  }

  void wm_state(Window z, long state) {
    const long werte[2] = {state, 0};
    const Atom a = XInternAtom(d_, "WM_STATE", False);
    XChangeProperty(d_, z, a, a, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(werte), 2);
  }

  std::unique_ptr<XSession> session_;
  Display* d_ = nullptr;
};

TEST_F(X11Rahmen, StandsAroundTheTargetFollowsItStaysOnTopAndLetsClicksThrough) {
  const Window z = ziel_zeigen(300, 200, 420, 320);
  ASSERT_TRUE(platform::x11::install_desktop(session_->display()));
  ASSERT_TRUE(platform::gui_api());
  ASSERT_TRUE(dauer_start(static_cast<Hwnd>(z)));
  EXPECT_TRUE(wait_until([&] { return steht_um(z, erwartet(300, 200, 420, 320)); }))
      << "the frame's pieces do not surround the target's frame rectangle";
  EXPECT_TRUE(oben(z));
  // A thin line in the accent along the frame's top edge (y 176), on the
  // black of the root window and the white of the target.
  const auto farbig = [&] {
    int n = 0;
    for (const auto p : spalte(510, 136, 60)) n += p != 0 && p != 0xFFFFFF;
    return n;
  };
  EXPECT_TRUE(wait_until([&] { return farbig() > 0; })) << "the frame shows nothing";
  EXPECT_LE(farbig(), 6) << "more than a thin line";

  // No window manager here, so no compositor: opaque pieces, cut to the
  // glow, that take no input.
  for (const auto& s : stuecke(z)) {
    EXPECT_EQ(s.tiefe, DefaultDepth(d_, 0));
    int n = 0, ordnung = 0;
    XRectangle* r = XShapeGetRectangles(d_, s.fenster, ShapeInput, &n, &ordnung);
    if (r) XFree(r);
    EXPECT_EQ(n, 0) << "a piece takes clicks";
  }

  // A click on a piece, where it lies over the target, reaches the target.
  const int klick_x = 303, klick_y = 360;
  const auto s = stuecke(z);
  ASSERT_TRUE(std::any_of(s.begin(), s.end(), [&](const Stueck& t) {
    return klick_x >= t.lage.x && klick_x < t.lage.x + t.lage.w && klick_y >= t.lage.y && klick_y < t.lage.y + t.lage.h;
  })) << "no piece over the click's point";
  XTestFakeMotionEvent(d_, -1, klick_x, klick_y, CurrentTime);
  XTestFakeButtonEvent(d_, 1, True, CurrentTime);
  XTestFakeButtonEvent(d_, 1, False, CurrentTime);
  XSync(d_, False);
  XEvent e;
  EXPECT_TRUE(wait_until([&] { return XCheckTypedWindowEvent(d_, z, ButtonPress, &e) == True; }));

  // Moves and resizes, and a target raised over the frame.
  XMoveWindow(d_, z, 360, 260);
  XSync(d_, False);
  EXPECT_TRUE(wait_until([&] { return steht_um(z, erwartet(360, 260, 420, 320)); }));
  XMoveResizeWindow(d_, z, 100, 120, 600, 380);
  XRaiseWindow(d_, z);
  XSync(d_, False);
  EXPECT_TRUE(wait_until([&] { return steht_um(z, erwartet(100, 120, 600, 380)) && oben(z); }));

  // Minimised as a window manager does it: no frame; back again: the frame.
  wm_state(z, 3);
  XUnmapWindow(d_, z);
  XSync(d_, False);
  EXPECT_TRUE(wait_until([&] { return stuecke(z).empty(); }));
  wm_state(z, 1);
  XMapWindow(d_, z);
  XSync(d_, False);
  EXPECT_TRUE(wait_until([&] { return steht_um(z, erwartet(100, 120, 600, 380)) && oben(z); }));
}

// With a compositor on the screen the pieces are ARGB windows showing the
// glow's own alpha; the compositor is a window of the test's own that owns
// the screen's compositing selection.
TEST_F(X11Rahmen, WithACompositorThePiecesAreArgbWindows) {
  const Window cm = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d_, XInternAtom(d_, "_NET_WM_CM_S0", False), cm, CurrentTime);
  XSync(d_, False);
  ASSERT_EQ(XGetSelectionOwner(d_, XInternAtom(d_, "_NET_WM_CM_S0", False)), cm);
  const Window z = ziel_zeigen(300, 200, 420, 320);
  ASSERT_TRUE(platform::x11::install_desktop(session_->display()));
  ASSERT_TRUE(dauer_start(static_cast<Hwnd>(z)));
  ASSERT_TRUE(wait_until([&] { return steht_um(z, erwartet(300, 200, 420, 320)); }));
  for (const auto& s : stuecke(z)) {
    EXPECT_EQ(s.tiefe, 32);
    int n = 0, ordnung = 0;
    XRectangle* r = XShapeGetRectangles(d_, s.fenster, ShapeInput, &n, &ordnung);
    if (r) XFree(r);
    EXPECT_EQ(n, 0) << "a piece takes clicks";
  }
}

}  // namespace
}  // namespace quorvel::zielrahmen
