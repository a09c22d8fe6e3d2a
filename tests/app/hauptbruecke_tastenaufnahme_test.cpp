#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "platform/win32_types.h"

namespace quorvel::start {
namespace {

using Texte = std::vector<std::string>;
using Rechteck = std::optional<std::array<int, 4>>;

TEST(BildschirmRechteck, LogicalToPhysicalPixelsWithTheMargin) {
  testing::widget_app();
  struct Fall {
    double gx, gy, breite, hoehe;
    int schirm_x;
    double dpr;
    Rechteck erwartet;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Fall& f : {
           Fall{100, 50, 20, 20, 0, 1.5, std::array<int, 4>{146, 71, 38, 38}},
           // The screen's corner keeps its place: 2000 on a screen at 1920
           // with ratio 2 is 2080 before the margin.
           Fall{2000, 10, 10, 10, 1920, 2.0, std::array<int, 4>{2076, 16, 28, 28}},
           // A ratio of 0 counts as 1.
           Fall{10, 10, 5, 5, 0, 0.0, std::array<int, 4>{6, 6, 13, 13}},
           // Halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4.
           Fall{2.5, 3.5, 1, 1, 0, 1.0, std::array<int, 4>{-2, 0, 9, 9}},
           Fall{100, 50, 0, 20, 0, 1.5, std::nullopt},
           Fall{100, 50, 20, -1, 0, 1.5, std::nullopt},
           Fall{nan, 50, 20, 20, 0, 1.5, std::nullopt},
           Fall{1e300, 50, 20, 20, 0, 1.5, std::nullopt},
       }) {
    EXPECT_EQ(fenster::Hauptbruecke::_rechteck_auf_schirm(f.gx, f.gy, f.breite, f.hoehe, 4, f.schirm_x, 0, f.dpr), f.erwartet)
        << f.gx << " " << f.breite;
  }
  // On the offscreen screen, without a screen given.
  EXPECT_EQ(fenster::Hauptbruecke::_bildschirm_rechteck(10, 10, 0, 10), std::nullopt);
  EXPECT_TRUE(fenster::Hauptbruecke::_bildschirm_rechteck(10, 10, 10, 10).has_value());
}

// A recording on the simulated desktop: its hooks call back on the thread
// that presses the keys; the bridge carries that to its own thread.
class TastenErfassung : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    desk->user_activates(desk->add_window({}));
    QObject::connect(&b, &fenster::Hauptbruecke::captureActiveChanged, [this](bool a) { aktiv.push_back(a); });
    QObject::connect(&b, &fenster::Hauptbruecke::hotkeyLive, [this](const QString& t) { live.push_back(t.toStdString()); });
    QObject::connect(&b, &fenster::Hauptbruecke::hotkeyCaptured,
                     [this](const QString& t) { erfasst.push_back(t.toStdString()); });
    QObject::connect(&b, &fenster::Hauptbruecke::hotkeyCaptureReset, [this] { ++zurueck; });
  }
  void drei() { QCoreApplication::processEvents(); }
  // The recording's end comes through the bridge's own thread.
  bool erfasst_bis(std::size_t n) {
    return QTest::qWaitFor([&] { return erfasst.size() >= n; }, 10000);
  }

  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  fenster::Hauptbruecke b;
  std::vector<bool> aktiv;
  Texte live, erfasst;
  int zurueck = 0;
};

TEST_F(TastenErfassung, TheHeldCombinationIsTheResultAndTheShortcutsPauseMeanwhile) {
  b.startHotkeyCapture();
  EXPECT_EQ(zurueck, 1);
  EXPECT_EQ(aktiv, std::vector<bool>{true});
  EXPECT_TRUE(b.hotkey_aufnahme_laeuft());
  desk->user_key(platform::VK_LCONTROL, true);
  desk->user_key('A', true);
  desk->user_key('A', false);
  desk->user_key(platform::VK_LCONTROL, false);
  ASSERT_TRUE(erfasst_bis(1));
  EXPECT_EQ(live, (Texte{"ctrl", "ctrl+a"}));
  EXPECT_EQ(erfasst, Texte{"ctrl+a"});
  EXPECT_EQ(aktiv, (std::vector<bool>{true, false}));
  EXPECT_FALSE(b.hotkey_aufnahme_laeuft());
  // The free area after the end changes nothing.
  b.setHotkeyCaptureFreiflaeche(0, 0, 10, 10);
  EXPECT_FALSE(b.hotkey_aufnahme_laeuft());
}

TEST_F(TastenErfassung, ASecondStartReplacesTheFirstAndEscCancels) {
  b.startHotkeyCapture();
  desk->user_key('B', true);
  b.startHotkeyCapture();  // the first reports nothing more
  desk->user_key('B', false);
  drei();
  EXPECT_EQ(zurueck, 2);
  EXPECT_EQ(erfasst, Texte{});
  EXPECT_TRUE(b.hotkey_aufnahme_laeuft());
  desk->user_key(platform::VK_ESCAPE, true);
  desk->user_key(platform::VK_ESCAPE, false);
  ASSERT_TRUE(erfasst_bis(1));
  EXPECT_EQ(erfasst, Texte{""});
  EXPECT_EQ(aktiv, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(b.hotkey_aufnahme_laeuft());
}

TEST_F(TastenErfassung, ACancelAlwaysEndsTheCaptureAndALateResultIsDropped) {
  b.cancelHotkeyCapture();
  EXPECT_EQ(aktiv, std::vector<bool>{false});
  EXPECT_EQ(erfasst, Texte{""});

  b.startHotkeyCapture();
  desk->user_key('C', true);
  desk->user_key('C', false);  // its result is posted, not yet delivered
  b.cancelHotkeyCapture();
  drei();
  EXPECT_EQ(erfasst, (Texte{"", ""})) << "only the cancel's empty result";
  EXPECT_EQ(aktiv, (std::vector<bool>{false, true, false}));
  // The keys reach the dictation shortcuts again: nothing records them.
  desk->user_key('D', true);
  desk->user_key('D', false);
  drei();
  EXPECT_EQ(erfasst.size(), 2u);
}

TEST_F(TastenErfassung, TheWindowsOwnPauseIsPassedOn) {
  b.setCaptureActive(true);
  b.setCaptureActive(false);
  EXPECT_EQ(aktiv, (std::vector<bool>{true, false}));
  EXPECT_TRUE(erfasst.empty());
}

}  // namespace
}  // namespace quorvel::start
