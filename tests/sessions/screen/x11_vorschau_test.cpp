// The preview thread on a real X server of the test's own: the grabbed
// monitor arrives as a preview image in its painted colour, our own window
// covered.
#include <gtest/gtest.h>

// Qt before Xlib, whose macros break its headers.
#include "sessions/screen/vorschau_qt/x11_abgriff.h"

#include <X11/Xlib.h>

#include <condition_variable>
#include <mutex>

#include "x_session.h"

namespace quorvel::bildschirm_vorschau {
namespace {

TEST(X11Vorschau, ThreadDeliversTheMonitorWithOurWindowCovered) {
  std::string warum;
  const auto session = testing::XSession::start(false, warum);
  QUORVEL_SKIP_WITHOUT_X(session, warum);
  Display* d = XOpenDisplay(session->display().c_str());
  ASSERT_TRUE(d);
  const auto fenster = [&](int x, int y, unsigned b, unsigned h, unsigned long farbe) {
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, b, h, 0, 0, farbe);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    XMapRaised(d, w);
  };
  fenster(0, 0, 1280, 800, 0x3060C0);
  fenster(0, 0, 320, 200, 0xFFFFFF);  // ours
  XSync(d, False);

  std::mutex m;
  std::condition_variable cv;
  QImage letztes;
  Umgebung u;
  u.auf_bild = [&](const QImage& bild) {
    std::lock_guard lock(m);
    letztes = bild;
    cv.notify_all();
  };
  u.auf_status = [](const std::string&, const std::string&) {};
  const std::string display = session->display();
  u.fabrik = [display] { return std::make_unique<X11Abgriff>(display); };
  u.bildschirme = [] { return std::vector<Bildschirm>{{1, "X", 0, 0, 1280, 800, true}}; };
  auto faden = VorschauFaden::erzeuge(u);
  faden->setze(true, std::nullopt, std::nullopt, Welt{true, {{0, 0, 320, 200}}}, 0x0D0807u);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] {
      return !letztes.isNull() && letztes.pixel(600, 300) == 0xFF3060C0u;
    }));
    EXPECT_EQ(letztes.size(), QSize(640, 400));
    EXPECT_EQ(letztes.pixel(60, 40), 0xFF07080Du);
  }
  faden->beenden();
  XCloseDisplay(d);
}

}  // namespace
}  // namespace quorvel::bildschirm_vorschau
