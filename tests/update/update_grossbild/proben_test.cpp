#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include "grossbild_fixture.h"
#include "platform/backend.h"
#include "platform/chrome_api.h"
#include "platform/sim/desktop.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

using testhilfe::GrossbildTest;
using Proben = GrossbildTest;

// Qt's window as a native window of the simulated desktop.
struct Desktop {
  std::shared_ptr<platform::sim::Desktop> desktop = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desktop};

  // A frameless window of Qt's that Windows may maximise.
  platform::Hwnd adopt(QWindow& fenster) {
    const auto h = static_cast<platform::Hwnd>(fenster.winId());
    desktop->chrome()->adopt_window(h, {0, 0, 320, 200}, 0x86000000 | platform::WS_MAXIMIZEBOX);
    return h;
  }
};

QQuickItem* kind(QQuickItem* eltern, const char* name = "") {
  auto* k = new QQuickItem(eltern);
  k->setObjectName(name);
  return k;
}

TEST_F(Proben, OpenOnlyWhenTheWindowReallyStandsInFrontOfTheUser) {
  EXPECT_FALSE(fenster_offen(nullptr));
  QQuickWindow* f = fenster_bauen();
  // Only an icon in the notification area.
  EXPECT_FALSE(fenster_offen(f));
  f->show();
  // A window the window system does not know: Qt alone decides.
  EXPECT_TRUE(fenster_offen(f));
  f->showMinimized();
  EXPECT_FALSE(fenster_offen(f));
  f->showNormal();

  Desktop d;
  const auto h = d.adopt(*f);
  EXPECT_TRUE(fenster_offen(f));
  // Minimised while Qt still reads windowed.
  d.desktop->set_iconic(h, true);
  ASSERT_EQ(f->visibility(), QWindow::Windowed);
  EXPECT_FALSE(fenster_offen(f));
  d.desktop->set_iconic(h, false);
  d.desktop->set_visible(h, false);
  EXPECT_FALSE(fenster_offen(f));
}

// Depth first, each item before its children: the overlay met first wins,
// even below a sibling that holds another one.
TEST_F(Proben, TheWalkGoesDepthFirstAndTheFirstOverlayMetWins) {
  QQuickWindow fenster;
  QQuickItem* wurzel = fenster.contentItem();
  QQuickItem* a = kind(wurzel, "a");
  QQuickItem* tief = kind(kind(a, "a1"), "updateApplyOverlay");
  QQuickItem* b = kind(wurzel, "updateApplyOverlay");
  kind(b, "b1");

  std::vector<std::string> reihe;
  Baum baum = _baum(wurzel);
  while (QQuickItem* t = baum.naechstes()) reihe.push_back(t->objectName().toStdString());
  EXPECT_EQ(reihe, (std::vector<std::string>{"", "a", "a1", "updateApplyOverlay", "updateApplyOverlay", "b1"}));
  EXPECT_EQ(anzeige_finden(&fenster), tief);

  // The walk stops at the first match: what lies behind it is never reached.
  Baum kurz = _baum(wurzel);
  int besucht = 0;
  while (QQuickItem* t = kurz.naechstes()) {
    ++besucht;
    if (t == tief) break;
  }
  EXPECT_EQ(besucht, 4);

  delete tief;
  EXPECT_EQ(anzeige_finden(&fenster), b);
  delete b;
  EXPECT_EQ(anzeige_finden(&fenster), nullptr);
  EXPECT_EQ(anzeige_finden(nullptr), nullptr);
}

TEST_F(Proben, TheCrossRoundsHalvesToTheEvenPixel) {
  struct Fall {
    double x;
    int erwartet;
  };
  for (const Fall& f : {Fall{1001, 1502}, Fall{1003, 1504}, Fall{1000.2, 1500}}) {
    EXPECT_EQ(kreuz_pixel(QRectF(f.x, 3, 31, 21), 1.5), (std::array<int, 4>{f.erwartet, 4, 46, 32})) << f.x;
  }
}

TEST_F(Proben, TheExtraValuesDescribeHandleCornersAndCross) {
  EXPECT_EQ(zusatz_werte(nullptr).schluss, false);
  EXPECT_FALSE(zusatz_werte(nullptr).app);

  QQuickWindow* f = fenster_bauen();
  f->show();
  Zusatz z = zusatz_werte(f);
  EXPECT_EQ(z.schluss, false);
  EXPECT_EQ(z.app, static_cast<std::uint64_t>(f->winId()));
  EXPECT_EQ(z.ecken, true);
  EXPECT_EQ(z.kreuz, (std::array<int, 4>{280, 4, 32, 24}));

  // Maximised for the window system while Qt reads windowed.
  Desktop d;
  const auto h = d.adopt(*f);
  d.desktop->chrome()->show_window(h, platform::SW_MAXIMIZE);
  ASSERT_EQ(f->visibility(), QWindow::Windowed);
  EXPECT_EQ(zusatz_werte(f).ecken, false);
  d.desktop->chrome()->show_window(h, platform::SW_RESTORE);
  EXPECT_EQ(zusatz_werte(f).ecken, true);
  f->showFullScreen();
  EXPECT_EQ(zusatz_werte(f).ecken, false);
  f->showNormal();

  f->findChild<QQuickItem*>("windowControl_close")->setVisible(false);
  EXPECT_FALSE(zusatz_werte(f).kreuz);
}

}  // namespace
}  // namespace quorvel::update_grossbild
