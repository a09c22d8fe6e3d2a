// Another program's window as the overlay calls see it on a real X server
// of the test's own; the test plays the window manager.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <set>
#include <vector>

#include "platform/x11/x11_gui.h"
#include "x_session.h"

namespace quorvel::platform {

// Found by argument lookup, for the comparisons below.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
}

namespace x11 {
namespace {

using testing::wait_until;
using testing::XSession;

class X11GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    session_ = XSession::start(false, warum);
    QUORVEL_SKIP_WITHOUT_X(session_, warum);
    d_ = XOpenDisplay(session_->display().c_str());
    ASSERT_TRUE(d_);
    XSetIOErrorExitHandler(d_, [](Display*, void*) {}, nullptr);
    gui_ = X11Gui::open(session_->display());
    ASSERT_TRUE(gui_);
  }
  void TearDown() override {
    gui_.reset();
    if (d_) XCloseDisplay(d_);
    session_.reset();
  }

  void setzen(Window w, const char* name, Atom typ, std::vector<long> werte) {
    XChangeProperty(d_, w, XInternAtom(d_, name, False), typ, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(werte.data()), static_cast<int>(werte.size()));
    XSync(d_, False);
  }

  std::unique_ptr<XSession> session_;
  Display* d_ = nullptr;
  std::shared_ptr<X11Gui> gui_;
};

TEST_F(X11GuiTest, TheTargetsRectangleVisibleEdgeAndMonitorComeFromWhatTheDesktopAnnounces) {
  const int breite = DisplayWidth(d_, 0), hoehe = DisplayHeight(d_, 0);
  setzen(DefaultRootWindow(d_), "_NET_WORKAREA", XA_CARDINAL, {0, 0, breite, hoehe - 40});
  const Window z = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 200, 150, 400, 300, 0, 0, 0);
  XMapWindow(d_, z);
  XSync(d_, False);

  struct Fall {
    const char* was;
    std::vector<long> rahmen, schatten;  // left, right, top, bottom
    RECT rect, sichtbar;
  };
  const Fall faelle[] = {
      {"no frame", {}, {}, {200, 150, 600, 450}, {200, 150, 600, 450}},
      {"a manager's frame", {4, 6, 24, 4}, {}, {196, 126, 606, 454}, {196, 126, 606, 454}},
      {"a client-drawn frame with a shadow", {}, {10, 10, 8, 12}, {200, 150, 600, 450}, {210, 158, 590, 438}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    XDeleteProperty(d_, z, XInternAtom(d_, "_NET_FRAME_EXTENTS", False));
    XDeleteProperty(d_, z, XInternAtom(d_, "_GTK_FRAME_EXTENTS", False));
    if (!f.rahmen.empty()) setzen(z, "_NET_FRAME_EXTENTS", XA_CARDINAL, f.rahmen);
    if (!f.schatten.empty()) setzen(z, "_GTK_FRAME_EXTENTS", XA_CARDINAL, f.schatten);
    XSync(d_, False);
    EXPECT_EQ(gui_->get_window_rect(z).value, f.rect);
    RECT sichtbar{};
    EXPECT_EQ(gui_->dwm_extended_frame_bounds(z, sichtbar).value, 0);
    EXPECT_EQ(sichtbar, f.sichtbar);
  }

  const auto monitor = gui_->monitor_from_window(z, MONITOR_DEFAULTTONEAREST);
  ASSERT_TRUE(monitor.ok() && monitor.value);
  const auto info = gui_->get_monitor_info(monitor.value);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value.rcMonitor, (RECT{0, 0, breite, hoehe}));
  EXPECT_EQ(info.value.rcWork, (RECT{0, 0, breite, hoehe - 40}));
  EXPECT_EQ(info.value.dwFlags, 1u);
  // Far off every monitor: the nearest one, or none when asked so.
  XMoveWindow(d_, z, breite + 500, 10);
  XSync(d_, False);
  EXPECT_EQ(gui_->monitor_from_window(z, MONITOR_DEFAULTTONEAREST).value, monitor.value);
  EXPECT_EQ(gui_->monitor_from_window(z, MONITOR_DEFAULTTONULL).value, 0u);

  XDestroyWindow(d_, z);
  XSync(d_, False);
  EXPECT_EQ(gui_->get_window_rect(z).last_error, ERROR_INVALID_WINDOW_HANDLE);
  RECT weg{};
  EXPECT_EQ(gui_->dwm_extended_frame_bounds(z, weg).value, HRESULT_E_HANDLE);
}

// Moves, resizes and minimising wake a waiting thread and reach its hooks
// when it peeks, as the target's own events.
TEST_F(X11GuiTest, MovesAndMinimisingReachTheHooksOfTheWaitingThread) {
  const Window z = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 200, 150, 400, 300, 0, 0, 0);
  const Window andere = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 700, 150, 100, 100, 0, 0, 0);
  XMapWindow(d_, z);
  XMapWindow(d_, andere);
  XSync(d_, False);
  ASSERT_TRUE(gui_->get_window_rect(z).ok());  // the target the frame follows
  std::set<std::uint32_t> gesehen;
  std::vector<Hwnd> fenster;
  const WinEventProc proc = [&](Handle, std::uint32_t ereignis, Hwnd h, std::int32_t, std::int32_t, std::uint32_t,
                                std::uint32_t) {
    gesehen.insert(ereignis);
    fenster.push_back(h);
  };
  const auto ort = gui_->set_win_event_hook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, proc, 0, 0,
                                            WINEVENT_OUTOFCONTEXT);
  const auto klein = gui_->set_win_event_hook(EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND, proc, 0, 0,
                                              WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(ort.ok() && klein.ok());
  const auto kommt = [&](std::uint32_t ereignis) {
    return wait_until([&] {
      // Woken by the event itself: no handle of ours is ever signalled.
      if (gui_->msg_wait({}, 1000).value == WAIT_OBJECT_0) {
        MSG m{};
        while (gui_->peek_message(m, 0, 0, 0, PM_REMOVE).value) {
        }
      }
      return gesehen.count(ereignis) != 0;
    });
  };

  XMoveWindow(d_, andere, 720, 160);  // not the target: no event
  XMoveResizeWindow(d_, z, 260, 180, 500, 320);
  XSync(d_, False);
  EXPECT_TRUE(kommt(EVENT_OBJECT_LOCATIONCHANGE));
  const long iconic[2] = {3, 0};
  const Atom wm_state = XInternAtom(d_, "WM_STATE", False);
  XChangeProperty(d_, z, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(iconic), 2);
  XUnmapWindow(d_, z);
  XSync(d_, False);
  EXPECT_TRUE(kommt(EVENT_SYSTEM_MINIMIZESTART));
  const long normal[2] = {1, 0};
  XChangeProperty(d_, z, wm_state, wm_state, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(normal), 2);
  XMapWindow(d_, z);
  XSync(d_, False);
  EXPECT_TRUE(kommt(EVENT_SYSTEM_MINIMIZEEND));
  for (const Hwnd h : fenster) EXPECT_EQ(h, z);

  // Unhooked: nothing more arrives.
  EXPECT_TRUE(gui_->unhook_win_event(ort.value).value);
  EXPECT_TRUE(gui_->unhook_win_event(klein.value).value);
  gesehen.clear();
  XMoveWindow(d_, z, 300, 200);
  XSync(d_, False);
  // A timer after the move, so the wait sees the move's event first.
  const auto timer = gui_->create_waitable_timer();
  ASSERT_TRUE(gui_->set_waitable_timer(timer.value, -200'000).value);
  const Handle griffe[] = {timer.value};
  EXPECT_EQ(gui_->msg_wait(griffe, 60'000).value, WAIT_OBJECT_0);
  MSG m{};
  while (gui_->peek_message(m, 0, 0, 0, PM_REMOVE).value) {
  }
  EXPECT_TRUE(gesehen.empty());
  gui_->close_waitable(timer.value);
}

}  // namespace
}  // namespace x11
}  // namespace quorvel::platform
