#include "ui/widgets/tray.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "platform/system_parameters.h"
#include "ui/widgets/i18n.h"
#include "ui/widgets/tray_icon.h"
#include "watch/qt/fadenwache.h"
#include "faden_nachsicht.h"
#include "widgets_app.h"

namespace quorvel::ui::tray {
namespace {

// The live run hangs on an environment variable and the build kind; each
// case sets both and leaves neither behind.
class Livelauf {
 public:
  Livelauf(std::optional<std::string> wert, bool verpackt) {
    testing::widgets_app();
    if (wert) {
      setenv("QUORVEL_LIVE", wert->c_str(), 1);
    } else {
      unsetenv("QUORVEL_LIVE");
    }
    paths::set_frozen_for_tests(verpackt);
  }
  ~Livelauf() {
    unsetenv("QUORVEL_LIVE");
    paths::set_frozen_for_tests(std::nullopt);
  }
};

QImage bild(const QIcon& icon) { return icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32); }
std::string farbe(const QImage& b, int x, int y) { return b.pixelColor(x, y).name(QColor::HexArgb).toStdString(); }

constexpr const char* DISC = "#ff10131f";

TEST(TrayIcon, NormalSymbolHasTheColouredBarsOnTheDiscAndNoRing) {
  Livelauf lauf(std::nullopt, false);
  const QIcon icon = make_icon();
  ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
  const QImage b = bild(icon);
  EXPECT_EQ(b.size(), QSize(64, 64));
  EXPECT_EQ(b.devicePixelRatio(), 1.0);
  EXPECT_EQ(qAlpha(b.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(b.pixel(32, 63)), 0);
  EXPECT_EQ(farbe(b, 3, 32), DISC);  // where the live run's ring would lie
  // One probe inside each bar, at the bar centres 13.6 ... 50.4.
  const std::vector<std::pair<int, const char*>> balken{
      {13, "#ff22d3ee"}, {22, "#ff38bdf8"}, {32, "#ff6366f1"}, {41, "#ff8b5cf6"}, {50, "#ffa855f7"}};
  for (const auto& [x, soll] : balken) EXPECT_EQ(farbe(b, x, 32), soll) << x;
  // The tallest bar runs from 4 to 60 (rounded at both ends) inside the
  // disc; the middle bar spans 29 to 35, so it sits on the canvas centre.
  EXPECT_EQ(farbe(b, 32, 3), DISC);
  EXPECT_EQ(farbe(b, 32, 5), "#ff6366f1");
  EXPECT_EQ(farbe(b, 32, 58), "#ff6366f1");
  EXPECT_EQ(farbe(b, 32, 60), DISC);
  EXPECT_EQ(farbe(b, 28, 32), DISC);
  EXPECT_EQ(farbe(b, 29, 32), "#ff6366f1");
  EXPECT_EQ(farbe(b, 34, 32), "#ff6366f1");
  EXPECT_EQ(farbe(b, 35, 32), DISC);
  // Fractional positions are not snapped: bar 0 starts at 10.6.
  EXPECT_NE(farbe(b, 10, 32), DISC);
  EXPECT_NE(farbe(b, 10, 32), "#ff22d3ee");
}

TEST(TrayIcon, LiveRunHasRingAndWhiteBarsAndAGivenColourTakesEveryBar) {
  Livelauf lauf("1", false);
  const QImage weiss = bild(make_icon());
  EXPECT_EQ(farbe(weiss, 3, 32), "#ff8ea2bc");
  EXPECT_EQ(farbe(weiss, 13, 32), "#ffffffff");
  EXPECT_EQ(farbe(weiss, 50, 32), "#ffdce8f8");

  const QImage rot = bild(make_icon(QStringLiteral("#ff3b30")));
  EXPECT_EQ(farbe(rot, 3, 32), "#ff8ea2bc");
  for (int x : {13, 22, 32, 41, 50}) EXPECT_EQ(farbe(rot, x, 32), "#ffff3b30") << x;
  // The bars lie over the ring where the tallest one crosses it.
  EXPECT_EQ(farbe(rot, 32, 5), "#ffff3b30");
}

TEST(TrayIcon, EmptyColourIsNoColour) {
  for (const bool live : {false, true}) {
    Livelauf lauf(live ? std::optional<std::string>("1") : std::nullopt, false);
    EXPECT_EQ(bild(make_icon(QString())), bild(make_icon())) << live;
  }
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::widgets_app();
    i18n::set_language("en");
  }
  void TearDown() override { platform::sim_reset_system_parameters(); }

  static QString tooltip(std::string_view key) {
    return QStringLiteral("Quorvel - ") + QString::fromStdString(i18n::t(key));
  }
  static void erwarte(const Tray& t, const QIcon& icon, std::string_view key) {
    EXPECT_EQ(t.tray->icon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(t.tray->toolTip(), tooltip(key));
  }
};

TEST_F(TrayTest, BuildsThreePlainRowsAndShowsTheReadyIcon) {
  i18n::set_language("de");
  Tray t;
  i18n::set_language("en");
  EXPECT_TRUE(t.tray->isVisible());
  EXPECT_EQ(t.tray->contextMenu(), t.menu.get());
  EXPECT_FALSE(t.paused());
  EXPECT_EQ(t.tray->icon().cacheKey(), t.icon_idle.cacheKey());
  EXPECT_EQ(t.tray->toolTip(), QStringLiteral("Quorvel - bereit"));
  const auto zeilen = t.menu->actions();
  ASSERT_EQ(zeilen.size(), 3);
  EXPECT_EQ(zeilen[0]->text(), QStringLiteral("Fenster anzeigen"));
  EXPECT_EQ(zeilen[1], t.act_pause);
  for (QAction* a : zeilen) {
    EXPECT_TRUE(a->isVisible() && a->isEnabled());
    EXPECT_FALSE(a->isSeparator() || a->isCheckable() || a->menu());
    EXPECT_TRUE(a->icon().isNull());
  }
  EXPECT_EQ(t.menu->parent(), nullptr);
  EXPECT_TRUE(t.menu->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(t.menu->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(t.menu->font().pixelSize(), 12);
}

TEST_F(TrayTest, RowsAndActivationBecomeSignals) {
  Tray t;
  int zeigen = 0, pause = 0, ende = 0;
  QObject::connect(&t, &Tray::show_window, [&] { ++zeigen; });
  QObject::connect(&t, &Tray::toggle_pause, [&] { ++pause; });
  QObject::connect(&t, &Tray::quit_app, [&] { ++ende; });
  for (auto grund : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick,
                     QSystemTrayIcon::Unknown}) {
    Q_EMIT t.tray->activated(grund);
  }
  EXPECT_EQ(zeigen, 0);
  Q_EMIT t.tray->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(zeigen, 1);
  t.menu->actions()[0]->trigger();
  EXPECT_EQ(zeigen, 2);
  t.menu->actions()[2]->trigger();
  EXPECT_EQ(ende, 1);
  EXPECT_EQ(pause, 0);
}

TEST_F(TrayTest, StateTable) {
  Tray t;
  std::vector<bool> pause;
  QObject::connect(&t, &Tray::toggle_pause, [&](bool p) { pause.push_back(p); });
  t.set_recording(true);
  erwarte(t, t.icon_rec, "tray.state.recording");
  EXPECT_TRUE(t.recording());
  t.set_recording(true);
  erwarte(t, t.icon_rec, "tray.state.recording");

  t.act_pause->trigger();  // recording -> paused
  erwarte(t, t.icon_paused, "tray.state.paused");
  EXPECT_EQ(t.act_pause->text(), QString::fromStdString(i18n::t("tray.resume")));
  for (bool an : {true, false}) {
    t.set_recording(an);
    erwarte(t, t.icon_paused, "tray.state.paused");
  }

  // Leaving the pause shows ready even though the controller still records.
  t.act_pause->trigger();
  erwarte(t, t.icon_idle, "tray.state.ready");
  EXPECT_EQ(t.act_pause->text(), QString::fromStdString(i18n::t("tray.pause")));
  EXPECT_FALSE(t.recording());
  t.set_recording(false);
  erwarte(t, t.icon_idle, "tray.state.ready");

  EXPECT_EQ(pause, (std::vector<bool>{true, false}));
  EXPECT_FALSE(t.paused());
}

TEST_F(TrayTest, WorkerThreadCallsRunOnTheInterfaceThread) {
  ::quorvel::testing::FadenNachsicht nachsicht;  // the carrying itself is under test
  ASSERT_TRUE(fadenwache::einrichten());
  Tray t;
  std::thread([&t] { t.set_recording(true); }).join();
  erwarte(t, t.icon_idle, "tray.state.ready");
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  erwarte(t, t.icon_rec, "tray.state.recording");
}

class BeobachteterTray : public Tray {
 public:
  struct Ballon {
    QString titel, text;
    qint64 icon;
    int ms;
  };
  std::vector<Ballon> ballons;
  bool scheitern = false;

 protected:
  void zeige_ballon(const QString& titel, const QString& text, const QIcon& icon, int ms) override {
    if (scheitern) throw std::runtime_error("no balloon");
    ballons.push_back({titel, text, icon.cacheKey(), ms});
  }
};

TEST_F(TrayTest, NoticePassesTheWholeTextWithTheReadySymbol) {
  BeobachteterTray t;
  const std::string lang(300, 'x');
  t.set_recording(true);
  t.notify("Quorvel", lang);
  t.act_pause->trigger();
  t.notify("Quorvel", "kurz");
  ASSERT_EQ(t.ballons.size(), 2U);
  EXPECT_EQ(t.ballons[0].text.size(), 300);
  EXPECT_EQ(t.ballons[0].titel, QStringLiteral("Quorvel"));
  EXPECT_EQ(t.ballons[0].ms, 9000);
  EXPECT_EQ(t.ballons[1].ms, 2500);
  for (const auto& b : t.ballons) EXPECT_EQ(b.icon, t.icon_idle.cacheKey());

  // A balloon that fails is dropped; the state stays as it was.
  t.scheitern = true;
  EXPECT_NO_THROW(t.notify("Quorvel", "x"));
  erwarte(t, t.icon_paused, "tray.state.paused");
}

TEST(TrayZeiten, AskedDisplayTimeFollowsTheLength) {
  struct Fall {
    std::optional<std::string> text;
    int ms;
  };
  std::string umlaute;
  for (int i = 0; i < 42; ++i) umlaute += "ä";  // 84 bytes, 42 characters
  for (const Fall& f : std::vector<Fall>{{std::nullopt, 2500},
                                         {"", 2500},
                                         {"x", 2500},
                                         {std::string(41, 'x'), 2500},
                                         {std::string(42, 'x'), 2520},
                                         {umlaute, 2520},
                                         {std::string(149, 'x'), 8940},
                                         {std::string(150, 'x'), 9000},
                                         {std::string(1000, 'x'), 9000}}) {
    EXPECT_EQ(Tray::notify_dauer_ms(f.text), f.ms) << (f.text ? f.text->size() : 0);
  }
}

TEST(TrayZeiten, RealDisplayTimeComesFromTheSystemSetting) {
  struct Fall {
    std::optional<std::uint32_t> sekunden;
    int ms;
    int zeichen;
  };
  constexpr std::uint32_t GROSS = std::numeric_limits<std::uint32_t>::max();
  for (const Fall& f : std::vector<Fall>{{5, 5000, 83},
                                         {30, 30000, 500},
                                         {std::nullopt, 5000, 83},
                                         {0, 5000, 83},
                                         {GROSS, 2147483000, 35791383}}) {
    platform::sim_set_system_parameter(platform::SPI_GETMESSAGEDURATION, f.sekunden);
    EXPECT_EQ(Tray::standzeit_ms(), f.ms) << f.sekunden.value_or(0);
    EXPECT_EQ(Tray::standzeit_ms("a text does not change it"), f.ms);
    EXPECT_EQ(Tray::notify_zeichen_lesbar(), f.zeichen);
  }
  platform::sim_reset_system_parameters();
  EXPECT_EQ(Tray::standzeit_ms(), 5000);
}

TEST(TrayMenuBild, DarkRoundedPanelWithTransparentCornersAndAHoverRow) {
  testing::widgets_app();
  Tray t;
  t.menu->ensurePolished();
  t.menu->adjustSize();
  t.menu->setActiveAction(t.act_pause);
  const QImage b = t.menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(b.isNull());
  const int mitte = b.height() / 2;
  EXPECT_EQ(qAlpha(b.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(b.pixel(b.width() - 1, b.height() - 1)), 0);
  EXPECT_EQ(farbe(b, 2, mitte), "#ff1f1f1f");
  EXPECT_EQ(farbe(b, b.width() / 2, 3), "#ff1f1f1f");
  const QRect zeile = t.menu->actionGeometry(t.act_pause);
  EXPECT_EQ(zeile.left(), 4);
  EXPECT_EQ(farbe(b, zeile.left() + 3, zeile.center().y()), "#ff292929");
  const QRect erste = t.menu->actionGeometry(t.menu->actions()[0]);
  EXPECT_EQ(farbe(b, erste.left() + 3, erste.center().y()), "#ff1f1f1f");
  EXPECT_GE(b.width(), 128);
}

}  // namespace
}  // namespace quorvel::ui::tray
