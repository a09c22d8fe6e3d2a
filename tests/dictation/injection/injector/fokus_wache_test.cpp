#include "dictation/injection/injector/fokus_wache.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QObject>
#include <QThread>

#include <thread>

#include "dictation/injection/injector/protokoll_anschluss.h"
#include "sim_desktop.h"
#include "gui_app.h"

namespace quorvel::injector {
namespace {

class FokusWacheTest : public testing::SimDesktopTest {
 protected:
  void SetUp() override { setze_protokoll([this](const std::string& z) { zeilen.push_back(z); }); }
  void TearDown() override { setze_protokoll({}); }
  Fokuswache wache;
  std::vector<std::string> zeilen;
};

TEST(FokusWache, InputClassNames) {
  EXPECT_FALSE(ist_eingabe_klasse(std::nullopt));
  EXPECT_FALSE(ist_eingabe_klasse(""));
  EXPECT_TRUE(ist_eingabe_klasse("QTextEdit"));
  EXPECT_TRUE(ist_eingabe_klasse("TextInput"));
  EXPECT_TRUE(ist_eingabe_klasse("QQuickTextField"));
  EXPECT_FALSE(ist_eingabe_klasse("QGuiApplication"));
}

TEST_F(FokusWacheTest, ReportDecidesForItsWindowOnly) {
  const auto eigen = desk.add_own_window({.class_name = "Qt5QWindowIcon", .takes_text = false});
  wache.melden("TextInput", std::nullopt, false, eigen);
  EXPECT_TRUE(wache.eigenes_eingabefeld_fokussiert(eigen));
  EXPECT_TRUE(wache.eigenes_eingabefeld_fokussiert(std::nullopt));
  const auto pille = desk.add_own_window({.class_name = "Pill", .takes_text = false});
  EXPECT_FALSE(wache.eigenes_eingabefeld_fokussiert(pille));
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_EQ(zeilen[0],
            "die Fokusmeldung (TextInput) gehoert einem anderen Fenster als dem, das vorn steht - "
            "sie entscheidet hier nicht");
  wache.melden("TextInput", false, false, 0);
  EXPECT_FALSE(wache.eigenes_eingabefeld_fokussiert(pille));
  wache.melden("QObject", std::nullopt, false, std::nullopt);
  EXPECT_FALSE(wache.eigenes_eingabefeld_fokussiert(pille));
}

TEST_F(FokusWacheTest, MaskedOwnFieldIsNoTargetAndSaysSoEachTime) {
  wache.melden("QLineEdit", true, true);
  EXPECT_FALSE(wache.eigenes_eingabefeld_fokussiert(5));
  EXPECT_FALSE(wache.eigenes_eingabefeld_fokussiert(5));
  EXPECT_EQ(zeilen.size(), 2u);
  EXPECT_EQ(zeilen[0], "eigenes Eingabefeld (QLineEdit) ist maskiert - dorthin geht kein Diktat");
}

TEST_F(FokusWacheTest, WithoutAReportTheNativeChildFieldDecides) {
  EXPECT_FALSE(wache.eigenes_eingabefeld_fokussiert(std::nullopt));
  const auto eigen = desk.add_own_window({.class_name = "Main", .takes_text = false});
  EXPECT_FALSE(wache.eigenes_eingabefeld_fokussiert(eigen));  // focus is the window itself
  const auto feld = desk.add_window({.pid = desk.own_pid(), .parent = eigen, .class_name = "Edit"});
  desk.user_activates(feld);
  EXPECT_TRUE(wache.eigenes_eingabefeld_fokussiert(eigen));
  const auto fremd = desk.add_window({.class_name = "Main", .takes_text = false});
  const auto fremdes_feld = desk.add_window({.pid = desk.pid_of(fremd), .parent = fremd});
  desk.user_activates(fremdes_feld);
  EXPECT_FALSE(_natives_eingabefeld(fremd));  // not ours
}

TEST_F(FokusWacheTest, SlotReadsClassCursorAndEchoMode) {
  quorvel::testing::gui_app();
  QObject feld;
  feld.setProperty("cursorPosition", 3);
  _fokus_geaendert(&feld);
  EXPECT_TRUE(_eigenes_eingabefeld_fokussiert(std::nullopt));
  feld.setProperty("echoMode", 2);
  _fokus_geaendert(&feld);
  EXPECT_FALSE(_eigenes_eingabefeld_fokussiert(std::nullopt));
  QObject knopf;
  _fokus_geaendert(&knopf);
  EXPECT_FALSE(_eigenes_eingabefeld_fokussiert(std::nullopt));
  fokus_melden("TextField");
  EXPECT_TRUE(_eigenes_eingabefeld_fokussiert(std::nullopt));
  _fokus_geaendert(nullptr);
  EXPECT_FALSE(_eigenes_eingabefeld_fokussiert(std::nullopt));
}

TEST_F(FokusWacheTest, WatchHangsOnlyOnTheInterfaceThread) {
  auto& application = quorvel::testing::gui_app();
  bool vom_arbeiter = true;
  std::thread([&] { vom_arbeiter = fokus_wache_anmelden(&application); }).join();
  EXPECT_FALSE(vom_arbeiter);
  EXPECT_TRUE(fokus_wache_anmelden(&application));
  EXPECT_TRUE(fokus_wache_anmelden(&application));
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(),
                       "Fokus-Wache haengt: Quorvels eigene Eingabefelder sind wieder ein Ziel"),
            1);
}

}  // namespace
}  // namespace quorvel::injector
